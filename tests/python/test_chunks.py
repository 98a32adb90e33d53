"""Markdown and JSON chunks from the binding: the same records as the
command's chunks.jsonl, split on request, from paths and from bytes."""

import json
import subprocess
from pathlib import Path

import pytest

SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "stress008.docx"


def test_chunks_are_the_records_of_chunks_jsonl(sectex, cli, tmp_path):
    subprocess.run([cli, "convert", str(SAMPLE), "-t", "json", "-o", str(tmp_path / "out")], check=True)
    written = [json.loads(line) for line in (tmp_path / "out" / "chunks.jsonl").read_text("utf-8").split("\n")
               if line]
    with sectex.convert(str(SAMPLE)) as document:
        chunks = document.chunks()
    assert [(c["id"], c["text"], c["heading_path"]) for c in chunks] == \
        [(c["id"], c["text"], c["heading_path"]) for c in written]


def test_max_chars_splits_and_the_parts_join(sectex):
    with sectex.convert(SAMPLE.read_bytes(), kind="json") as document:
        whole = document.chunks()
        split = document.chunks(max_chars=400)
    assert len(split) > len(whole)
    for record in whole:
        parts = [p for p in split if p["id"] == record["id"]]
        assert [p["part"] for p in parts] == list(range(1, len(parts) + 1))
        assert "".join(p["markdown"] for p in parts) == record["markdown"]
    assert all(p["characters"] <= 400 for p in split if "\n\n" in p["text"] and "|" not in p["text"])


@pytest.mark.parametrize("bad", [0, -3, True, "10"])
def test_max_chars_must_be_a_positive_number(sectex, bad):
    with sectex.convert(str(SAMPLE)) as document, pytest.raises(ValueError):
        document.chunks(max_chars=bad)


def test_markdown_of_a_section_matches_the_markdown_folder(sectex, cli, tmp_path):
    subprocess.run([cli, "convert", str(SAMPLE), "-t", "md", "-o", str(tmp_path / "md")], check=True)
    with sectex.convert(str(SAMPLE)) as document:
        sections = document.sections
        for section in sections[:3]:
            expected = (tmp_path / "md" / f"section-{section.number:03d}.md").read_text("utf-8")
            assert document.markdown(section) in expected  # the file adds its navigation bars
