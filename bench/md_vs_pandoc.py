#!/usr/bin/python3
"""Compares the Markdown reader with pandoc over a folder of Markdown files: pandoc
reads .md files as -f gfm and .markdown files as -f markdown (its own dialect).
Heading recall and word-sequence similarity as bench/pandoc_compare.py measures
them; headings inside block quotes and list items are not sections, so they
are not counted.
Usage: bench/md_vs_pandoc.py SECTEX_BINARY MD_FOLDER [--modules DIR]
Exits 1 when the median similarity is below 0.90 or the mean heading recall below 0.95.
"""
import statistics
import sys

from pandoc_compare import compare

if __name__ == "__main__":
    sectex = [sys.argv[1]]
    if len(sys.argv) > 4 and sys.argv[3] == "--modules":
        sectex += ["--modules", sys.argv[4]]
    recalls, ratios = compare(sectex, sys.argv[2], lambda name: "markdown" if name.endswith(".markdown") else "gfm",
                              in_quotes=False)
    if (recalls and statistics.mean(recalls) < 0.95) or (ratios and statistics.median(ratios) < 0.90):
        sys.exit(1)
