"""Fixtures of the binding's tests: the built package, its modules, the CLI
and the test corpus (tests/corpus). A missing piece fails the tests that need
it, and a run that skips more tests than it passes fails."""

import json
import os
import subprocess
import zipfile
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
CORPUS = HERE.parent / "corpus" / "docx"

# Corpus documents that cover headings of every level, several sections,
# notes of each kind, comments, links, lists, tables, images and non-Latin text.
FIXTURES = [
    "poi__heading123.docx",
    "poi__stress008.docx",
    "python-docx__par-hlink-frags.docx",
    "poi__bookmarks.docx",
    "poi__ComplexNumberedLists.docx",
    "poi__60329.docx",
    "mammoth.js__footnotes.docx",
    "mammoth.js__endnotes.docx",
    "mammoth.js__comments.docx",
    "poi__52449.docx",
    "poi__WordWithAttachments.docx",
    "python-docx__having-images.docx",
    "poi__stress009.docx",
]

MODULES = ("libsectex.so", "docxread.so", "plainemit.so", "webemit.so", "tagemit.so")


@pytest.fixture(scope="session")
def sectex():
    try:
        import sectex as module
    except ImportError as error:
        pytest.fail(f"the Python extension does not import ({error}): build it and set PYTHONPATH=build/release/python")
    directory = module.module_directory()
    missing = [name for name in MODULES if not os.path.isfile(os.path.join(directory, name))]
    if missing:
        pytest.fail(f"modules not built in {directory}: {', '.join(missing)}")
    return module


@pytest.fixture(scope="session")
def corpus():
    missing = [name for name in FIXTURES if not (CORPUS / name).is_file()]
    if missing:
        pytest.fail(f"the test corpus {CORPUS} lacks {', '.join(missing)}")
    return CORPUS


@pytest.fixture(scope="session")
def every_document(corpus):
    """Every DOCX document of the test corpus, and of the larger corpus that
    SECTEX_CORPUS names (its root folder) when it is set."""
    documents = sorted(corpus.glob("*.docx"))
    extra = os.environ.get("SECTEX_CORPUS")
    if extra:
        found = sorted((Path(extra) / "docx").glob("*.docx"))
        if not found:
            pytest.fail(f"SECTEX_CORPUS={extra} has no docx/*.docx")
        documents += found
    return documents


def pytest_terminal_summary(terminalreporter):
    extra = os.environ.get("SECTEX_CORPUS")
    terminalreporter.write_line(f"corpus: {CORPUS}" + (f" and {extra}/docx" if extra else
                                                       " only (SECTEX_CORPUS is not set)"))


@pytest.fixture(scope="session")
def cli():
    named = os.environ.get("SECTEX_CLI")
    if not named or not os.access(named, os.X_OK):
        pytest.fail("the sectex command is not built, or SECTEX_CLI does not name it")
    return named


def pytest_sessionfinish(session, exitstatus):
    """Fails a run that skipped more tests than it passed: the pieces it
    needs were missing, and a green run would hide that."""
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    if reporter is None or exitstatus != 0:
        return
    skipped, passed = len(reporter.stats.get("skipped", [])), len(reporter.stats.get("passed", []))
    if skipped > passed:
        reporter.write_line("")
        reporter.write_sep("!", f"{skipped} tests skipped and {passed} passed: failing the run", red=True)
        session.exitstatus = pytest.ExitCode.TESTS_FAILED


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
    good = (corpus / "python-docx__par-hlink-frags.docx").read_bytes()
    (folder / "truncated.docx").write_bytes(good[: len(good) // 3])
    (folder / "not-a-zip.docx").write_bytes(b"plain text, not a package\n")
    with zipfile.ZipFile(folder / "no-main-part.docx", "w") as package:
        package.writestr("word/other.xml", "<x/>")
    (folder / "unknown.bin").write_bytes(b"\x00\x01\x02 binary bytes of no known format\n")
    (folder / "a-folder.docx").mkdir()
    return folder
