#!/usr/bin/python3
"""Every Markdown file sectex writes parses with cmark-gfm, and the text of
its rendering equals the text of sectex's own HTML of the same document.

Usage: markdown_text_test.py SECTEX DOCUMENT_OR_FOLDER...
The DOCX folder of the corpus that SECTEX_CORPUS names is added when it is set.
Note marks and back-links are left out of both texts: the Markdown reader
numbers footnotes itself. The navigation bars too, which differ in their
separators. Equations too: HTML writes MathML, Markdown the
linear text between dollar signs. Whitespace is ignored, since the two outputs lay
out cells and line breaks differently."""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

from bs4 import BeautifulSoup

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from corpus_documents import corpus_documents  # noqa: E402

MATH = re.compile(r"(?<!\\)(\$\$?)(?:\\.|[^\\$])*\1")
NAVIGATION = re.compile(r"^\[Contents\]\(index\.md\).*$", re.M)
CMARK = ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "footnotes"]


def text_of(html):
    soup = BeautifulSoup(html, "html.parser")
    for element in soup(["style", "title", "script", "math"]):
        element.decompose()
    for ref in soup.select("sup.footnote-ref, a.footnote-backref, a.note-back, nav.pages"):
        ref.decompose()
    for ref in soup.select("a[href]"):
        href = ref.get("href", "")
        kind = href[1:3]
        if href.startswith("#") and kind in ("fn", "en", "cm", "rf") and href[3:4] == "-":
            ref.decompose()
    return "".join(soup.get_text().split())


def convert(sectex, document, kind, folder):
    """The section files of document, by number, and the exit code."""
    out = Path(folder) / kind
    result = subprocess.run([sectex, "convert", str(document), "-t", kind, "-o", str(out)],
                            capture_output=True, timeout=300)
    files = {p.stem: p.read_text("utf-8", "replace") for p in out.glob("section-*")}
    return result.returncode, files


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def main():
    sectex = sys.argv[1]
    documents = corpus_documents(sys.argv[2:])
    failures = 0
    for document in documents:
        with tempfile.TemporaryDirectory() as folder:
            html_code, html = convert(sectex, document, "html", folder)
            md_code, markdown = convert(sectex, document, "md", folder)
        if html_code != md_code or html.keys() != markdown.keys():
            print(f"FAIL {document.name}: html gave exit {html_code} and {len(html)} files, "
                  f"md exit {md_code} and {len(markdown)}")
            failures += 1
            continue
        for name in sorted(html):
            source = MATH.sub("", NAVIGATION.sub("", markdown[name]))
            rendered = subprocess.run(CMARK, input=source.encode(), capture_output=True,
                                      check=True).stdout
            want, got = text_of(html[name]), text_of(rendered.decode("utf-8", "replace"))
            if want != got:
                at = first_difference(want, got)
                print(f"FAIL {document.name} {name}: text differs at {at}:\n"
                      f"  html: {want[max(0, at - 40):at + 40]}\n  md:   {got[max(0, at - 40):at + 40]}")
                failures += 1
                break
    print(f"{len(documents) - failures} of {len(documents)} documents agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
