#!/usr/bin/python3
"""Compares the Markdown reader with pandoc over a folder of Markdown files: pandoc
reads .md files as -f gfm and .markdown files as -f markdown (its own dialect).

For every document both read: the share of pandoc's headings found among
sectex's section titles (a title may carry the heading's number before it), and the similarity of the two plain texts' word
sequences (difflib ratio over at most the first 20,000 words).
Usage: bench/md_vs_pandoc.py SECTEX_BINARY MD_FOLDER [--modules DIR]
Exits 1 when the median similarity is below 0.90 or the mean heading recall below 0.95.
"""
import difflib
import json
import os
import re
import statistics
import subprocess
import sys


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=600)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def inline_text(inlines):
    out = []
    for item in inlines:
        kind, content = item.get("t"), item.get("c")
        if kind == "Str":
            out.append(content)
        elif kind in ("Code", "Math", "RawInline"):
            out.append(content[-1])
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif kind in ("Emph", "Strong", "Underline", "Strikeout", "SmallCaps", "Superscript", "Subscript"):
            out.append(inline_text(content))
        elif kind in ("Link", "Span", "Quoted"):
            out.append(inline_text(content[1] if kind != "Quoted" else content[1]))
    return "".join(out)


def pandoc_headings(blocks, found):
    for block in blocks:
        if block.get("t") == "Header":
            found.append(inline_text(block["c"][2]))
        elif block.get("t") == "Div":
            # Headings inside block quotes and list items are not sections.
            pandoc_headings(block["c"][1], found)
    return found


def words(text):
    return re.findall(r"\w+", text.lower())


def normal(title):
    return " ".join(words(title))


def main():
    sectex, folder = [sys.argv[1]], sys.argv[2]
    if len(sys.argv) > 4 and sys.argv[3] == "--modules":
        sectex += ["--modules", sys.argv[4]]
    recalls, ratios = [], []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        dialect = "markdown" if name.endswith(".markdown") else "gfm"
        code, toc = run(sectex + ["toc", path])
        if code != 0:
            print(f"{name}: refused by sectex (exit {code})")
            continue
        pcode, document = run(["pandoc", "-f", dialect, "-t", "json", path])
        if pcode != 0:
            print(f"{name}: refused by pandoc")
            continue
        headings = [normal(h) for h in pandoc_headings(json.loads(document)["blocks"], []) if normal(h)]
        # A toc line: the section's number, then its title, which may begin
        # with the heading's own number ("1.2 Scope"), which pandoc leaves out.
        titles = set()
        for line in toc.splitlines():
            title = re.sub(r"^\s*\d+\s+", "", line)
            titles |= {normal(line), normal(title), normal(re.sub(r"^\s*[\dIVXivx]+(\.[\dIVXivx]+)*\.?\s+", "", title))}
        recall = sum(1 for h in headings if h in titles) / len(headings) if headings else None
        _, ours = run(sectex + ["convert", "-t", "text", "--single", "-", "--no-autolink", path])
        _, theirs = run(["pandoc", "-f", dialect, "-t", "plain", "--wrap=none", path])
        a, b = words(ours)[:20000], words(theirs)[:20000]
        ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio() if a or b else 1.0
        ratios.append(ratio)
        if recall is not None:
            recalls.append(recall)
        shown = "-" if recall is None else f"{recall:.2f}"
        print(f"{name}: headings {len(headings)} recall {shown}, words {len(a)}/{len(b)} ratio {ratio:.3f}")
    if recalls:
        print(f"heading recall over documents with headings: mean {statistics.mean(recalls):.3f}, "
              f"pooled min {min(recalls):.2f}")
    if ratios:
        print(f"word sequence ratio: median {statistics.median(ratios):.3f} over {len(ratios)} documents")
    if (recalls and statistics.mean(recalls) < 0.95) or (ratios and statistics.median(ratios) < 0.90):
        sys.exit(1)


if __name__ == "__main__":
    main()
