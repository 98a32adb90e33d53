"""Documents from memory and from open files give what their path gives."""

import io
import os
import threading

import pytest

from test_images import write_docx


@pytest.fixture
def docx(tmp_path):
    return write_docx(tmp_path / "pictures.docx")


def summary(document):
    return [(s.title, s.level, s.chars) for s in document.sections], [document.render(s) for s in document.sections]


def open_pipe(data):
    """The read end of a pipe that a thread fills with data."""
    read_fd, write_fd = os.pipe()

    def fill():
        with os.fdopen(write_fd, "wb") as end:
            end.write(data)

    threading.Thread(target=fill, daemon=True).start()
    return os.fdopen(read_fd, "rb")


SOURCES = {
    "bytes": lambda path: path.read_bytes(),
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "memoryview": lambda path: memoryview(path.read_bytes()),
    "file": lambda path: open(path, "rb"),
    "BytesIO": lambda path: io.BytesIO(path.read_bytes()),
    "pipe": lambda path: open_pipe(path.read_bytes()),
}


@pytest.mark.parametrize("source", SOURCES)
def test_every_source_gives_what_the_path_gives(sectex, docx, source):
    with sectex.convert(docx) as document:
        expected = summary(document)
    made = SOURCES[source](docx)
    with sectex.convert(made) as document:
        assert document.path is None
        assert summary(document) == expected
    if hasattr(made, "close"):
        made.close()


def test_a_file_is_read_from_its_position(sectex, docx, tmp_path):
    framed = tmp_path / "framed.bin"
    framed.write_bytes(b"HEADER" + docx.read_bytes())
    with sectex.convert(docx) as document:
        expected = summary(document)
    with open(framed, "rb") as file:
        assert file.read(6) == b"HEADER"  # the buffered file read ahead of its position
        with sectex.convert(file) as document:
            assert summary(document) == expected


def test_folders_and_trees_from_bytes(sectex, docx, tmp_path):
    from_path = sectex.convert_to_folder(docx, tmp_path / "a")
    from_bytes = sectex.convert_to_folder(docx.read_bytes(), tmp_path / "b")
    assert [s.chars for s in from_bytes] == [s.chars for s in from_path]
    assert sorted(os.listdir(tmp_path / "b" / "images")) == sorted(os.listdir(tmp_path / "a" / "images"))
    assert [s.title for s in sectex.toc(bytearray(docx.read_bytes()))] == [s.title for s in from_path]
    with sectex.convert(docx.read_bytes()) as document:
        written = document.write(tmp_path / "c")
    assert [s.chars for s in written] == [s.chars for s in from_path]


def test_a_held_bytearray_cannot_be_resized(sectex, docx):
    data = bytearray(docx.read_bytes())
    document = sectex.convert(data)
    with pytest.raises(BufferError):
        data.extend(b"more")
    document.close()
    del document
    data.extend(b"more")


def test_errors_name_the_source_and_never_hold_its_bytes(sectex):
    junk = b"\0not a document at all " * 20000  # binary: text would be read as text
    for source in (junk, bytearray(junk), io.BytesIO(junk)):
        with pytest.raises(sectex.SectexError) as caught:
            sectex.convert(source)
        assert len(str(caught.value)) < 300
        assert b"not a document".decode() not in str(caught.value)
    with pytest.raises(sectex.SectexError) as caught:
        sectex.toc(junk)
    assert caught.value.path == "<memory>"


@pytest.mark.parametrize("bad", [42, None, object()])
def test_what_is_no_document_is_refused(sectex, bad):
    with pytest.raises(TypeError):
        sectex.convert(bad)


def test_a_text_file_is_refused(sectex, tmp_path):
    text = tmp_path / "notes.txt"
    text.write_text("hello")
    with open(text) as file, pytest.raises(TypeError, match="binary"):
        sectex.convert(file)
    with pytest.raises(TypeError, match="binary"):
        sectex.convert(io.StringIO("hello"))
