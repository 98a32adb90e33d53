#!/usr/bin/python3
"""The PDF reader against pdftotext on a folder of PDFs: for every file the
plain text's word sequence compared with pdftotext's (difflib's ratio), the
share of the outline's titles found among the section titles, and both
programs' times. Prints one row a file and the medians.

Usage: bench/pdf_quality.py SECTEX PDF_FOLDER
"""
import difflib
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

WORD_LIMIT = 20000  # difflib is quadratic: the first words of long files


def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, capture_output=True, timeout=600)
    return done, time.perf_counter() - start


def outline_titles(path):
    done, _ = run(["mutool", "show", path, "outline"])
    titles = []
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        first = line.find('"')
        last = line.rfind('"')
        if 0 <= first < last:
            titles.append(line[first + 1:last].strip())
    return titles


def section_titles(sectex, path):
    done, _ = run([sectex, "toc", "--json", path])
    if done.returncode != 0:
        return None
    titles = []

    def walk(entries):
        for entry in entries:
            titles.append(entry.get("title", "").strip())
            walk(entry.get("subsections", []))

    walk(json.loads(done.stdout)["sections"])
    return titles


def main():
    sectex, folder = sys.argv[1], sys.argv[2]
    ratios, coverages, speed = [], [], []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".pdf"):
            continue
        path = os.path.join(folder, name)
        reference, reference_time = run(["pdftotext", "-q", path, "-"])
        with tempfile.NamedTemporaryFile(suffix=".txt") as out:
            ours, our_time = run([sectex, "convert", "-t", "text", "--single", out.name, path])
            text = open(out.name, encoding="utf-8", errors="replace").read()
        if reference.returncode != 0 or ours.returncode != 0:
            print(f"{name[:50]:50} pdftotext={reference.returncode} sectex={ours.returncode}")
            continue
        a = reference.stdout.decode("utf-8", "replace").split()[:WORD_LIMIT]
        # The plain text underlines titles with '=' and '-': not words of the document.
        b = [w for w in text.split() if w.strip("=-")][:WORD_LIMIT]
        ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio() if a or b else 1.0
        ratios.append(ratio)
        row = f"{name[:50]:50} words={len(a):6} ratio={ratio:.3f} pdftotext={reference_time:.3f}s sectex={our_time:.3f}s"
        expected = [t for t in outline_titles(path) if t]
        if expected:
            found = section_titles(sectex, path) or []
            hits = sum(1 for t in expected if t in found)
            coverages.append(hits / len(expected))
            row += f" outline={hits}/{len(expected)}"
        print(row)
    print(f"median word ratio {statistics.median(ratios):.3f} over {len(ratios)} files")
    if coverages:
        print(f"outline titles among section titles: mean {statistics.mean(coverages):.3f}, "
              f"min {min(coverages):.3f} over {len(coverages)} files")


if __name__ == "__main__":
    main()
