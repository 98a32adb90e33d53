"""PDFs through the binding, when the PDF reader is built: headings from a
tagged file, and the password keywords."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

PDF = Path(__file__).resolve().parent.parent / "corpus" / "pdf" / "pdfplumber__pdf_structure.pdf"


@pytest.fixture(scope="module")
def pdf_reader(sectex):
    if not os.path.isfile(os.path.join(sectex.module_directory(), "pdfread.so")):
        pytest.skip("SKIPPED LOUDLY: pdfread.so is not built (MuPDF is not installed)")
    return sectex


def titles(entries):
    found = []
    for entry in entries:
        found.append(entry.title)
        found += titles(getattr(entry, "subsections", []))
    return [title for title in found if title]


def test_headings_of_a_tagged_pdf(pdf_reader):
    assert titles(pdf_reader.toc(PDF.read_bytes())) == ["Titre 1", "Titre 2", "Tableau"]


def test_passwords_from_a_file_or_the_environment(pdf_reader, tmp_path, monkeypatch):
    if not shutil.which("qpdf"):
        pytest.skip("SKIPPED LOUDLY: qpdf is not installed (scripts/setup.sh --test)")
    locked = tmp_path / "locked.pdf"
    subprocess.run(["qpdf", "--encrypt", "user pw", "owner", "256", "--", str(PDF), str(locked)], check=True)
    with pytest.raises(pdf_reader.DamagedDocumentError, match="needs a password"):
        pdf_reader.toc(locked.read_bytes())
    secret = tmp_path / "secret"
    secret.write_text("user pw\n")
    assert "Titre 1" in titles(pdf_reader.toc(locked.read_bytes(), password_file=str(secret)))
    monkeypatch.setenv("SECTEX_PDF_PASSWORD", "user pw")
    assert "Titre 1" in titles(pdf_reader.toc(locked.read_bytes(), password_env="SECTEX_PDF_PASSWORD"))
    with pytest.raises(ValueError):
        pdf_reader.toc(locked.read_bytes(), password_env="SECTEX_NO_SUCH_VARIABLE")
