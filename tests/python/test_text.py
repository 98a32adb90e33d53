"""Plain text through the binding: the text options as keywords, and from_
forcing a reader."""

import pytest

TEXT = "NOTES\n\n1. First\n\nSome text\nover two lines.\n\n1.1 Detail\n\ncaf\u00e9\n".encode("cp1252")


@pytest.mark.parametrize(
    "options, titles",
    [
        ({}, []),
        ({"text_headings": "numbered"}, ["1. First", "1.1 Detail"]),
        ({"text_headings": "caps"}, ["NOTES"]),
        ({"text_headings": "both"}, ["NOTES", "1. First", "1.1 Detail"]),
    ],
)
def test_heading_guesses_are_keywords(sectex, options, titles):
    entries = sectex.toc(TEXT, **options)
    found = [entry.title for entry in entries]
    for entry in entries:
        found += [sub.title for sub in getattr(entry, "subsections", [])]
    assert [title for title in found if title] == titles
    if not titles:
        assert len(entries) == 1  # without the option a text is one section


def test_charset_and_forced_reader(sectex):
    with sectex.convert(TEXT, "text") as document:
        assert "caf\u00e9" in document.render(document.sections[0])
    with sectex.convert(TEXT, "text", input_charset="utf-8") as document:
        assert "caf\ufffd" in document.render(document.sections[0])
    with pytest.raises(sectex.DamagedDocumentError):
        sectex.convert(TEXT, from_="docx")
    with pytest.raises(ValueError):
        sectex.convert(TEXT, from_="rtf")
