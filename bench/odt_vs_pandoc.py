#!/usr/bin/python3
"""Compares the ODT reader with pandoc -f odt over a folder of .odt files:
heading recall and word-sequence similarity (bench/pandoc_compare.py).
Usage: bench/odt_vs_pandoc.py SECTEX_BINARY ODT_FOLDER
"""
import sys

from pandoc_compare import compare

if __name__ == "__main__":
    compare([sys.argv[1]], sys.argv[2], lambda name: "odt")
