"""sectex against pandoc over a folder of documents, as the bench/*_vs_pandoc.py
scripts measure it.

For every document both read: the share of pandoc's headings found among
sectex's section titles, and the similarity of the two plain texts' word
sequences (difflib ratio over at most the first 20,000 words).
"""
import difflib
import json
import os
import re
import statistics
import subprocess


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
            out.append(inline_text(content[1]))
    return "".join(out)


def pandoc_headings(blocks, found, in_quotes=True):
    for block in blocks:
        if block.get("t") == "Header":
            found.append(inline_text(block["c"][2]))
        elif block.get("t") == "Div":
            pandoc_headings(block["c"][1], found, in_quotes)
        elif block.get("t") == "BlockQuote" and in_quotes:
            pandoc_headings(block["c"], found, in_quotes)
    return found


def words(text):
    return re.findall(r"\w+", text.lower())


def normal(title):
    return " ".join(words(title))


def titles_of(toc):
    # A toc line: the section's number, then its title, which may begin with
    # the heading's own number ("1.2 Scope"), which pandoc leaves out.
    titles = set()
    for line in toc.splitlines():
        title = re.sub(r"^\s*\d+\s+", "", line)
        titles |= {normal(line), normal(title), normal(re.sub(r"^\s*[\dIVXivx]+(\.[\dIVXivx]+)*\.?\s+", "", title))}
    return titles


def compare(sectex, folder, pandoc_format, what="documents", titles=titles_of, in_quotes=True, ours_text=None):
    """sectex: the command and its leading arguments; pandoc_format(name): the
    pandoc reader for a file; ours_text(text): sectex's plain text as compared.
    Prints a line per document and the summary; returns (recalls, ratios)."""
    recalls, ratios = [], []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        code, toc = run(sectex + ["toc", path])
        if code != 0:
            print(f"{name}: refused by sectex (exit {code})")
            continue
        source = pandoc_format(name)
        pcode, document = run(["pandoc", "-f", source, "-t", "json", path])
        if pcode != 0:
            print(f"{name}: refused by pandoc")
            continue
        headings = [normal(h) for h in pandoc_headings(json.loads(document)["blocks"], [], in_quotes) if normal(h)]
        found = titles(toc)
        recall = sum(1 for h in headings if h in found) / len(headings) if headings else None
        _, ours = run(sectex + ["convert", "-t", "text", "--single", "-", "--no-autolink", path])
        _, theirs = run(["pandoc", "-f", source, "-t", "plain", "--wrap=none", path])
        if ours_text:
            ours = ours_text(ours)
        a, b = words(ours)[:20000], words(theirs)[:20000]
        ratio = difflib.SequenceMatcher(None, a, b, autojunk=False).ratio() if a or b else 1.0
        ratios.append(ratio)
        if recall is not None:
            recalls.append(recall)
        shown = "-" if recall is None else f"{recall:.2f}"
        print(f"{name}: headings {len(headings)} recall {shown}, words {len(a)}/{len(b)} ratio {ratio:.3f}")
    if recalls:
        print(f"heading recall over {what} with headings: mean {statistics.mean(recalls):.3f}, "
              f"min {min(recalls):.2f}")
    if ratios:
        print(f"word sequence ratio: median {statistics.median(ratios):.3f} over {len(ratios)} {what}")
    return recalls, ratios
