#!/usr/bin/python3
"""Links that a Markdown document writes against GitHub's heading anchors
(repeated titles numbered, punctuation dropped, an explicit {#id} first) reach
their headings once converted: whole and split into section files, in HTML and
in Markdown, every such link is kept as a link and none is dead.

Usage: md_heading_links_test.py SECTEX"""
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from links_test import check_folder, read_html, read_markdown  # noqa: E402

# Each link's address, and the heading it must reach.
LINKS = [
    ("#setup", "Setup"),
    ("#setup-1", "Setup (again)"),
    ("#setup-2", "Setup (third)"),
    ("#c--rust", "C++ & Rust"),
    ("#whats-new-in-v20", "What's new in v2.0?"),
    ("#%C3%BCn%C3%AFcode-title", "Ünïcode Title"),
    ("#custom", "Named {#custom}"),
    ("#snake_case--name", "snake_case  name"),
    ("#intro-1", "Intro (second)"),
]

DOCUMENT = """# Intro

{links}

## Setup

First.

## Setup

Second.

### Setup

Third.

## C++ & Rust

Both.

## What's new in v2.0?

News.

## Ünïcode Title

Letters.

## Named {{#custom}}

Named.

## snake_case  name

Blanks.

# Intro

Again.
"""

# (format, file extension, reader, options)
RUNS = [
    ("html", ".html", read_html, []),
    ("md", ".md", read_markdown, []),
    ("html", ".html", read_html, ["--split-level", "2"]),
    ("md", ".md", read_markdown, ["--split-level", "3"]),
]


def main():
    sectex = sys.argv[1]
    links = " ".join(f"[to {i}]({href})" for i, (href, _) in enumerate(LINKS))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        document = Path(work) / "headings.md"
        document.write_text(DOCUMENT.format(links=links), "utf-8")
        for kind, extension, read, flags in RUNS:
            out = Path(work) / ("out-" + kind + "-".join(flags))
            result = subprocess.run([sectex, "convert", str(document), "-t", kind, "-o", str(out), *flags],
                                    capture_output=True, timeout=120)
            run = f"{kind} {' '.join(flags)}".strip()
            if result.returncode != 0:
                failures.append(f"{run}: exit {result.returncode}: {result.stderr.decode(errors='replace')}")
                continue
            failures += [f"{run}: {p}" for p in check_folder(out, extension, read)]
            hrefs = [h for path in out.glob("*" + extension) for h in read(path).hrefs]
            internal = [h for h in hrefs if "#" in h and not h.startswith("#fn")]
            if len(internal) < len(LINKS):
                failures.append(f"{run}: {len(internal)} of {len(LINKS)} heading links kept: {internal}")
    for failure in failures:
        print("FAIL " + failure)
    print("heading links:", "dead or lost" if failures else "all reach their headings")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
