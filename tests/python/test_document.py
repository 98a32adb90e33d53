"""A document through the binding gives what the command gives."""

import gc
import json
import os

import pytest

from conftest import FIXTURES, run_cli, tree

KINDS = {"html": ".html", "text": ".txt", "xml": ".xml"}


def expected_sections(data):
    return [(s["number"], s["title"], s["level"], s["anchor"], s["characters"],
             [(sub["title"], sub["level"], sub["anchor"]) for sub in s["subsections"]]) for s in data["sections"]]


def sections_of(sections):
    return [(s.number, s.title, s.level, s.anchor, s.chars, [(sub.title, sub.level, sub.anchor) for sub in s.subsections])
            for s in sections]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("name", FIXTURES)
def test_sections_and_rendering_match_the_command(sectex, corpus, cli_convert, name, kind):
    folder, data = cli_convert(corpus / name, "-t", kind)
    with sectex.convert(corpus / name, kind) as document:
        assert sections_of(document.sections) == expected_sections(data)
        for section, entry in zip(document.sections, data["sections"]):
            written = (folder / entry["file"]).read_text(encoding="utf-8")
            body, notes = document.render(section), document.notes(section)
            # A section file is its body and its notes, inside the file's frame.
            assert body + notes in written
            if kind == "text":
                assert written == body + notes
            assert document.render_bytes(section.number) == body.encode("utf-8")


@pytest.mark.parametrize("name", FIXTURES[:4])
def test_write_gives_the_files_of_the_command(sectex, corpus, cli_convert, tmp_path, name):
    folder, _ = cli_convert(corpus / name)
    with sectex.convert(corpus / name) as document:
        sections = document.write(tmp_path / "out")
    assert tree(tmp_path / "out") == tree(folder)
    assert [s.file for s in sections] == [s["file"] for s in json.loads((folder / "sections.json").read_text())["sections"]]


# The same options as keyword arguments and as the command's flags.
OPTION_CASES = [
    ({"no_default_headings": True}, ["--no-default-headings"]),
    ({"heading_style": {"Heading 2": 1, "Heading 1": None}}, ["--heading-style", "Heading 2=1", "--heading-style", "Heading 1=none"]),
    ({"heading_style": ["Heading 3=2"], "no_default_headings": True}, ["--heading-style", "Heading 3=2", "--no-default-headings"]),
    ({"detect": {1: {"bold": True, "max-chars": 80}}, "no_default_headings": True}, ["--detect", "1:bold,max-chars=80", "--no-default-headings"]),
    ({"no_autolink": True, "fixed_date": True, "skip_outline": True}, ["--no-autolink", "--fixed-date", "--skip-outline"]),
    ({"memory_limit": "16K"}, ["--memory-limit", "16K"]),
    ({"charset": "latin1"}, ["--charset", "latin1"]),
]


@pytest.mark.parametrize("options, flags", OPTION_CASES)
def test_options_mean_what_the_flags_mean(sectex, corpus, cli_convert, tmp_path, options, flags):
    name = corpus / "poi__stress008.docx"
    folder, data = cli_convert(name, *flags)
    sectex.convert_to_folder(name, tmp_path / "out", **options)
    assert tree(tmp_path / "out") == tree(folder)
    with sectex.convert(name, **options) as document:
        assert sections_of(document.sections) == expected_sections(data)


def test_toc_is_the_section_tree_of_the_command(sectex, corpus, cli):
    for name in FIXTURES:
        code, output = run_cli(cli, "toc", "--json", corpus / name)
        assert code == 0
        expected = [(s["number"], s["title"], s["level"], s["anchor"], [(u["title"], u["level"], u["anchor"]) for u in s["subsections"]])
                    for s in json.loads(output)["sections"]]
        found = [(s.number, s.title, s.level, s.anchor, [(u.title, u.level, u.anchor) for u in s.subsections])
                 for s in sectex.toc(corpus / name)]
        assert found == expected, name


# The command's exit codes for a document it cannot read, and the errors of
# the binding for the same failures.
EXIT_ERRORS = {3: "DocumentReadError", 4: "NoReaderError", 5: "DamagedDocumentError", 6: "OutOfMemoryError"}


def test_every_document_reads_as_the_command_reads_it(sectex, cli, every_document):
    # The section tree, or the kind of failure: damaged documents fail alike.
    for document in every_document:
        code, output = run_cli(cli, "toc", "--json", document)
        if code != 0:
            with pytest.raises(getattr(sectex, EXIT_ERRORS.get(code, "SectexError"))):
                sectex.toc(document)
            continue
        expected = [(s["number"], s["title"], s["level"]) for s in json.loads(output)["sections"]]
        assert [(s.number, s.title, s.level) for s in sectex.toc(document)] == expected, document


def test_links_and_names(sectex, corpus):
    with sectex.convert(corpus / "python-docx__par-hlink-frags.docx") as document:
        names = {name.id: name.text for name in document.names}
        assert sorted(names.values()) == ["#linkedBookmark", "court-exif.jpg", "http://foo.com/#intro",
                                          "https://foo.com", "https://foo.com?q=bar", "https://foo.com?q=bar#baz"]
        # The link targets are the internal links: one, to a bookmark.
        targets = sorted(names[i] for link in document.links for i in link.ids)
        assert targets == ["#linkedBookmark"]
        for link in document.links:
            assert link.section_anchor <= link.heading_anchor


def test_sections_are_addressed_by_number_or_section(sectex, corpus):
    with sectex.convert(corpus / "poi__stress008.docx", "text") as document:
        sections = document.sections
        assert document.render(sections[-1]) == document.render(len(sections))
        for wrong in (0, len(sections) + 1, -1):
            with pytest.raises(IndexError):
                document.render(wrong)
        with pytest.raises(TypeError):
            document.render("1")


def test_a_closed_document_refuses_work(sectex, corpus):
    document = sectex.convert(corpus / "poi__heading123.docx")
    with document:
        assert not document.closed
    assert document.closed
    document.close()
    for use in (lambda: document.sections, lambda: document.render(1), lambda: document.links):
        with pytest.raises(ValueError):
            use()


def test_documents_dropped_half_read_are_released(sectex, corpus):
    for name in FIXTURES:
        document = sectex.convert(corpus / name)
        document.render(1)
        document.links
        del document
        with sectex.convert(corpus / name, "xml") as document:
            document.names
    gc.collect()
    # Every job's heap went back whole.
    assert sectex._sectex.blocks_left_by_jobs() == 0
    with sectex.convert(corpus / "mammoth.js__footnotes.docx") as document:
        assert "tachyon" in document.notes(1)


def open_files_in(folder):
    """The process's open files in folder (a spool has no name: only its descriptor shows it)."""
    targets = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            targets.append(os.readlink(f"/proc/self/fd/{fd}"))
        except OSError:  # the descriptor of the listing itself, closed by now
            pass
    return [target for target in targets if target.startswith(f"{folder}/")]


def test_dropping_or_closing_a_document_removes_its_spool_file(sectex, corpus, tmp_path, monkeypatch):
    monkeypatch.setenv("TMPDIR", str(tmp_path))
    name = corpus / "poi__stress008.docx"
    document = sectex.convert(name, memory_limit="16K")
    assert open_files_in(tmp_path), "a small page memory spills the spool to a file"
    document.render(1)
    del document
    gc.collect()
    assert not list(tmp_path.iterdir())
    assert not open_files_in(tmp_path)
    with sectex.convert(name, memory_limit="16K") as document:
        spilled = document.render(2)
    assert not list(tmp_path.iterdir())
    assert not open_files_in(tmp_path)
    with sectex.convert(name) as document:
        assert document.render(2) == spilled


def test_rendering_follows_the_target_charset(sectex, corpus):
    name = corpus / "poi__HeaderFooterUnicode.docx"
    with sectex.convert(name, "text") as utf8, sectex.convert(name, "text", charset="latin1") as latin1:
        assert latin1.charset.lower() in ("iso-8859-1", "latin1")
        for section in utf8.sections:
            text = utf8.render(section)
            raw = latin1.render_bytes(section)
            assert raw == text.encode("latin-1", errors="replace")
            assert latin1.render(section) == raw.decode("latin-1")


def test_every_option_is_a_flag_of_the_command_with_its_help(sectex, cli):
    _, help_text = run_cli(cli, "convert", "--help")
    assert sectex.options.OPTIONS
    for option in sectex.options.OPTIONS:
        assert option["flag"] == "--" + option["keyword"].rstrip("_").replace("_", "-")
        assert option["flag"] in help_text
        assert option["help"][:40] in help_text
    assert "memory_limit=SIZE: " in sectex.options.describe()


def test_version_is_the_commands(sectex, cli):
    code, out = run_cli(cli, "--version")
    assert code == 0
    assert out.strip() == f"sectex {sectex.__version__}"
