#!/usr/bin/python3
"""Compares the HTML reader with pandoc -f html over a folder of web pages:
heading recall and word-sequence similarity (bench/pandoc_compare.py).
Usage: bench/html_vs_pandoc.py SECTEX_BINARY HTML_FOLDER
"""
import re
import sys

from pandoc_compare import compare, normal


def titles(toc):
    return {normal(re.sub(r"^\s*\d+\s+", "", line)) for line in toc.splitlines()}


def without_addresses(text):
    # The text converter writes a link's address after its text; pandoc's plain text has none.
    return re.sub(r"<[^<>\s]+>", " ", text)


if __name__ == "__main__":
    compare([sys.argv[1]], sys.argv[2], lambda name: "html", what="pages", titles=titles,
            ours_text=without_addresses)
