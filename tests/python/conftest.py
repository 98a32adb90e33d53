"""Fixtures of the binding's tests: the built package, its modules, the CLI
and the shared corpus. A test whose pieces are not built is skipped."""

import json
import os
import subprocess
import zipfile
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent

# Corpus documents that cover headings of every level, several sections,
# notes of each kind, comments, links, lists, tables and images.
FIXTURES = [
    "pandoc__headers.docx",
    "pandoc__golden_headers.docx",
    "pandoc__links.docx",
    "pandoc__nested_anchors_in_header.docx",
    "pandoc__lists.docx",
    "pandoc__tables.docx",
    "mammoth.js__footnotes.docx",
    "mammoth.js__endnotes.docx",
    "mammoth.js__comments.docx",
    "poi__52449.docx",
    "poi__WordWithAttachments.docx",
]

MODULES = ("libsectex.so", "docxread.so", "plainemit.so", "webemit.so", "tagemit.so")


@pytest.fixture(scope="session")
def sectex():
    module = pytest.importorskip("sectex", reason="the Python extension is not built")
    directory = module.module_directory()
    missing = [name for name in MODULES if not os.path.isfile(os.path.join(directory, name))]
    if missing:
        pytest.skip(f"modules not built in {directory}: {', '.join(missing)}")
    return module


@pytest.fixture(scope="session")
def corpus():
    named = os.environ.get("SECTEX_CORPUS")
    directory = Path(named) if named else HERE.parents[2] / "shared" / "corpus" / "docx"
    if not (directory / FIXTURES[0]).is_file():
        pytest.skip(f"the shared corpus is not at {directory}")
    return directory


@pytest.fixture(scope="session")
def cli():
    named = os.environ.get("SECTEX_CLI")
    if not named or not os.access(named, os.X_OK):
        pytest.skip("the sectex command is not built (SECTEX_CLI)")
    return named


def run_cli(cli, *args):
    """Runs the command; its exit code and standard output."""
    result = subprocess.run([cli, *map(str, args)], capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout


@pytest.fixture(scope="session")
def cli_convert(cli, tmp_path_factory):
    """Converts with the command into a fresh folder: (folder, sections.json)."""
    root = tmp_path_factory.mktemp("cli")
    count = 0

    def convert(document, *flags):
        nonlocal count
        count += 1
        folder = root / f"{Path(document).stem}-{count}"
        code, _ = run_cli(cli, "convert", document, "-o", folder, *flags)
        assert code == 0, f"sectex convert {document} {' '.join(flags)} exited {code}"
        return folder, json.loads((folder / "sections.json").read_text())

    return convert


def tree(folder):
    """Every file under a folder, by relative path, with its bytes."""
    folder = Path(folder)
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


@pytest.fixture(scope="session")
def damaged(tmp_path_factory, corpus):
    """Documents that fail, by what is wrong with them."""
    folder = tmp_path_factory.mktemp("damaged")
    good = (corpus / "pandoc__links.docx").read_bytes()
    (folder / "truncated.docx").write_bytes(good[: len(good) // 3])
    (folder / "not-a-zip.docx").write_bytes(b"plain text, not a package\n")
    with zipfile.ZipFile(folder / "no-main-part.docx", "w") as package:
        package.writestr("word/other.xml", "<x/>")
    (folder / "unknown.txt").write_text("plain text of no known format\n")
    (folder / "a-folder.docx").mkdir()
    return folder
