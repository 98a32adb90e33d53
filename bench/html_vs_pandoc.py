#!/usr/bin/python3
"""Compares the HTML reader with pandoc -f html over a folder of web pages.

For every page both read: the share of pandoc's headings found among
sectex's section titles, and the similarity of the two plain texts' word
sequences (difflib ratio over at most the first 20,000 words), as
bench/odt_vs_pandoc.py measures documents.
Usage: bench/html_vs_pandoc.py SECTEX_BINARY HTML_FOLDER
"""
import difflib
import json
import os
import re
import statistics
import sys

from odt_vs_pandoc import normal, pandoc_headings, run, words


def main():
    sectex, folder = sys.argv[1], sys.argv[2]
    recalls, ratios = [], []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        code, toc = run([sectex, "toc", path])
        if code != 0:
            print(f"{name}: refused by sectex (exit {code})")
            continue
        pcode, document = run(["pandoc", "-f", "html", "-t", "json", path])
        if pcode != 0:
            print(f"{name}: refused by pandoc")
            continue
        headings = [normal(h) for h in pandoc_headings(json.loads(document)["blocks"], []) if normal(h)]
        titles = {normal(re.sub(r"^\s*\d+\s+", "", line)) for line in toc.splitlines()}
        recall = sum(1 for h in headings if h in titles) / len(headings) if headings else None
        _, ours = run([sectex, "convert", "-t", "text", "--single", "-", "--no-autolink", path])
        _, theirs = run(["pandoc", "-f", "html", "-t", "plain", "--wrap=none", path])
        # The text converter writes a link's address after its text; pandoc's plain text has none.
        ours = re.sub(r"<[^<>\s]+>", " ", ours)
        a, b = words(ours)[:20000], words(theirs)[:20000]
        ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio() if a or b else 1.0
        ratios.append(ratio)
        if recall is not None:
            recalls.append(recall)
        shown = "-" if recall is None else f"{recall:.2f}"
        print(f"{name}: headings {len(headings)} recall {shown}, words {len(a)}/{len(b)} ratio {ratio:.3f}")
    if recalls:
        print(f"heading recall over pages with headings: mean {statistics.mean(recalls):.3f}, "
              f"min {min(recalls):.2f}")
    if ratios:
        print(f"word sequence ratio: median {statistics.median(ratios):.3f} over {len(ratios)} pages")


if __name__ == "__main__":
    main()
