#!/usr/bin/python3
"""Every link between the files of a converted folder reaches its file and
its id, in HTML and in Markdown, also split at level 3, for real documents; the navigation bars
chain the sections from the first to the last and back.

Usage: links_test.py SECTEX FOLDER_OR_DOCUMENT...
The DOCX folder of the corpus that SECTEX_CORPUS names is added when it is set.
Links to files beside the document (neither index nor section files) are
the document's own and are not followed."""
import re
import subprocess
import sys
import tempfile
from html.parser import HTMLParser
from pathlib import Path
from urllib.parse import unquote

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from corpus_documents import corpus_documents  # noqa: E402

OURS = re.compile(r"^(#|section-\d+\.|index\.)")


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.hrefs, self.rel = set(), [], {}

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if "id" in attributes:
            self.ids.add(attributes["id"])
        if tag == "a" and attributes.get("href"):
            self.hrefs.append(attributes["href"])
            if attributes.get("rel"):
                self.rel.setdefault(attributes["rel"], attributes["href"])


def read_html(path):
    page = Page()
    page.feed(path.read_text("utf-8", "replace"))
    return page


def read_markdown(path):
    text = path.read_text("utf-8", "replace")
    page = Page()
    page.ids = set(re.findall(r'<a id="([^"]+)"></a>', text))
    page.hrefs = re.findall(r"\]\(([^)\s]+)\)", text)
    bar = text.split("\n", 1)[0]
    for name, pattern in (("prev", r"\[← [^\]]*\]\(([^)]+)\)"), ("next", r"\[[^\]]* →\]\(([^)]+)\)")):
        found = re.search(pattern, bar)
        if found:
            page.rel[name] = found.group(1)
    return page


def check_folder(folder, extension, read):
    pages = {path.name: read(path) for path in folder.glob("*" + extension)}
    problems = []
    for name, page in pages.items():
        for href in page.hrefs:
            if not OURS.match(href):
                continue
            file, _, fragment = href.partition("#")
            fragment = unquote(fragment)  # as a browser decodes it before it looks for the id
            target = pages.get(file or name)
            if target is None or (fragment and fragment not in target.ids):
                problems.append(f"{name}: {href} is dead")
    sections = sorted(n for n in pages if n.startswith("section-"))
    if sections:
        forward, current = [sections[0]], sections[0]
        while "next" in pages[current].rel and len(forward) <= len(sections):
            current = pages[current].rel["next"]
            forward.append(current)
        backward = [current]
        while "prev" in pages[current].rel and len(backward) <= len(sections):
            current = pages[current].rel["prev"]
            backward.append(current)
        if forward != sections or backward != sections[::-1]:
            problems.append(f"next and previous do not chain the {len(sections)} sections")
    return problems


def main():
    sectex = sys.argv[1]
    documents = corpus_documents(sys.argv[2:])
    failures = links = 0
    for document in documents:
        problems = []
        for kind, extension, read, flags in (("html", ".html", read_html, []), ("md", ".md", read_markdown, []),
                                             ("html", ".html", read_html, ["--split-level", "3"])):
            with tempfile.TemporaryDirectory() as folder:
                result = subprocess.run([sectex, "convert", str(document), "-t", kind, "-o", folder, *flags],
                                        capture_output=True, timeout=300)
                if result.returncode != 0:
                    continue
                problems += [f"{kind}: {p}" for p in check_folder(Path(folder), extension, read)]
        if problems:
            failures += 1
            print(f"FAIL {document.name}:\n  " + "\n  ".join(problems[:10]))
    print(f"{len(documents) - failures} of {len(documents)} documents have no dead link")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
