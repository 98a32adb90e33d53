#!/usr/bin/python3
"""Compares the EPUB reader with pandoc -f epub over a folder of .epub files.

The measures of bench/odt_vs_pandoc.py: for every book both read, the share
of pandoc's headings found among sectex's section titles, and the similarity
of the two plain texts' word sequences (difflib ratio over at most the first
20,000 words).
Usage: bench/epub_vs_pandoc.py SECTEX_BINARY EPUB_FOLDER
"""
import difflib
import json
import os
import re
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from odt_vs_pandoc import normal, pandoc_headings, run, words  # noqa: E402


def titles_of(toc):
    # A toc line: the section's number, then its title, which may begin with
    # the heading's own number ("1.2 Scope").
    titles = set()
    for line in toc.splitlines():
        title = re.sub(r"^\s*\d+\s+", "", line)
        titles |= {normal(line), normal(title), normal(re.sub(r"^\s*[\dIVXivx]+(\.[\dIVXivx]+)*\.?\s+", "", title))}
    return titles


def main():
    sectex, folder = sys.argv[1], sys.argv[2]
    recalls, ratios = [], []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        code, toc = run([sectex, "toc", path])
        if code != 0:
            print(f"{name}: refused by sectex (exit {code})")
            continue
        pcode, document = run(["pandoc", "-f", "epub", "-t", "json", path])
        if pcode != 0:
            print(f"{name}: refused by pandoc")
            continue
        headings = [normal(h) for h in pandoc_headings(json.loads(document)["blocks"], []) if normal(h)]
        titles = titles_of(toc)
        recall = sum(1 for h in headings if h in titles) / len(headings) if headings else None
        _, ours = run([sectex, "convert", "-t", "text", "--single", "-", "--no-autolink", path])
        _, theirs = run(["pandoc", "-f", "epub", "-t", "plain", "--wrap=none", path])
        a, b = words(ours)[:20000], words(theirs)[:20000]
        ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio() if a or b else 1.0
        ratios.append(ratio)
        if recall is not None:
            recalls.append(recall)
        shown = "-" if recall is None else f"{recall:.2f}"
        print(f"{name}: headings {len(headings)} recall {shown}, words {len(a)}/{len(b)} ratio {ratio:.3f}")
    if recalls:
        print(f"heading recall over books with headings: mean {statistics.mean(recalls):.3f}, "
              f"min {min(recalls):.2f}")
    if ratios:
        print(f"word sequence ratio: median {statistics.median(ratios):.3f} over {len(ratios)} books")


if __name__ == "__main__":
    main()
