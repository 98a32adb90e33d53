#!/usr/bin/python3
"""Compares the EPUB reader with pandoc -f epub over a folder of .epub files:
heading recall and word-sequence similarity (bench/pandoc_compare.py).
Usage: bench/epub_vs_pandoc.py SECTEX_BINARY EPUB_FOLDER
"""
import sys

from pandoc_compare import compare

if __name__ == "__main__":
    compare([sys.argv[1]], sys.argv[2], lambda name: "epub", what="books")
