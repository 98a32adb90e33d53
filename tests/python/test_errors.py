"""Failures raise exceptions whose types say what went wrong."""

import pickle

import pytest

from conftest import run_cli

# Document, exception type name, the reader's code, the command's exit code
# (None: the command reads a folder as the documents in it).
FAILURES = [
    ("missing.docx", "DocumentNotFoundError", 0, 3),
    ("a-folder.docx", "DocumentReadError", 0, None),
    ("unknown.bin", "NoReaderError", 0, 4),
    ("not-a-zip.docx", "DamagedDocumentError", 102, 5),
    ("no-main-part.docx", "DamagedDocumentError", 103, 5),
    ("truncated.docx", "DamagedDocumentError", 104, 5),
]


@pytest.mark.parametrize("name, error, reader_code, exit_code", FAILURES)
def test_failures_raise_by_kind(sectex, damaged, name, error, reader_code, exit_code):
    path = damaged / name
    with pytest.raises(getattr(sectex, error)) as raised:
        sectex.convert(path)
    assert type(raised.value).__name__ == error
    assert raised.value.path == str(path)
    assert str(path) in str(raised.value)
    assert raised.value.reader_code == reader_code
    if reader_code:
        # The module passes the reader's own code on as its error word.
        assert raised.value.code == reader_code
    with pytest.raises(getattr(sectex, error)):
        sectex.toc(path)


@pytest.mark.parametrize("name, error, reader_code, exit_code", FAILURES)
def test_failures_are_those_of_the_command(sectex, cli, damaged, tmp_path, name, error, reader_code, exit_code):
    if exit_code is not None:
        code, _ = run_cli(cli, "convert", damaged / name, "-o", tmp_path / "cli")
        assert code == exit_code
    with pytest.raises(getattr(sectex, error)):
        sectex.convert_to_folder(damaged / name, tmp_path / "py")
    assert not (tmp_path / "py").exists(), "a failed conversion leaves nothing behind"


def test_exception_types_are_also_the_builtin_ones(sectex, damaged):
    with pytest.raises(FileNotFoundError):
        sectex.convert(damaged / "missing.docx")
    with pytest.raises(OSError):
        sectex.convert(damaged / "a-folder.docx")
    for kind in ("NoReaderError", "DamagedDocumentError", "CancelledError", "OutOfMemoryError", "OutputError",
                 "ModuleError", "RenderError", "DocumentReadError"):
        assert issubclass(getattr(sectex, kind), sectex.SectexError)
    assert issubclass(sectex.OutOfMemoryError, MemoryError)


def test_errors_keep_type_and_codes_through_pickling(sectex, damaged):
    with pytest.raises(sectex.DamagedDocumentError) as raised:
        sectex.convert(damaged / "truncated.docx")
    copy = pickle.loads(pickle.dumps(raised.value))
    assert type(copy) is sectex.DamagedDocumentError
    assert (copy.code, copy.reader_code, copy.path, str(copy)) == (
        raised.value.code, raised.value.reader_code, raised.value.path, str(raised.value))


def test_a_heap_ceiling_too_low_is_out_of_memory(sectex, corpus):
    with pytest.raises(sectex.OutOfMemoryError):
        sectex.convert(corpus / "poi__60329.docx", max_memory="4K")


def test_output_that_cannot_be_written(sectex, corpus, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("in the way")
    with pytest.raises(sectex.OutputError):
        sectex.convert_to_folder(corpus / "poi__heading123.docx", blocker / "out")


BAD_OPTIONS = [
    ({"heading_style": ["Heading 1"]}, ValueError),
    ({"heading_style": {"Heading 1": 7}}, ValueError),
    ({"detect": ["9:bold"]}, ValueError),
    ({"detect": {1: {"boldest": True}}}, ValueError),
    ({"detect": {1: {"max-chars": "many"}}}, ValueError),
    ({"memory_limit": "lots"}, ValueError),
    ({"memory_limit": "4G"}, ValueError),
    ({"charset": "no-such-charset"}, ValueError),
    ({"headings": True}, TypeError),
]


@pytest.mark.parametrize("options, error", BAD_OPTIONS)
def test_bad_options_are_refused_before_any_work(sectex, corpus, options, error):
    with pytest.raises(error):
        sectex.convert(corpus / "poi__heading123.docx", **options)


def test_bad_kind_is_refused(sectex, corpus, tmp_path):
    with pytest.raises(ValueError):
        sectex.convert(corpus / "poi__heading123.docx", "pdf")
    with pytest.raises(ValueError):
        sectex.convert_to_folder(corpus / "poi__heading123.docx", tmp_path, "pdf")
