#!/usr/bin/python3
"""A Markdown document converted to Markdown (-t md) and read back keeps its
heading tree (toc) and its text (-t text), for a document of every construct
written here and the project's Markdown fixtures. The texts are compared word
by word: line breaks may move (the text output wraps), and where -t md writes
emphasis as an inline tag (<em>, <strong>: a delimiter next to punctuation
could not open or close), reading back keeps the tag as text, since inline
HTML is never markup to the reader; those tags are left out of the comparison.

Usage: md_round_trip_test.py SECTEX FIXTURE_FOLDER"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

CONSTRUCTS = """---
title: Round trip
---

Before any heading.

# First *heading*

A paragraph with **strong**, *emphasis*, ~~struck~~, `code`, a [link](https://example.com/a_b)
and a note[^a]. Characters that look like markup: 1 < 2, a_b_c, 5 * 3, #hash, [x], | pipe.

## Lists

- one
  - nested *two*
- [x] done

7. seven
8. eight

> quoted text
> # not a section

| left | right |
|:-----|------:|
| 1    | 2     |

```python
def f(x):
    return x * 2
```

Second
------

Math $a_1 + b$ and <span>raw html</span> and {{< shortcode >}}.

### Third [^b]

Last line  
after a break.

[^a]: The first note.
[^b]: The second *note*.
"""


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=300)
    if done.returncode != 0:
        raise RuntimeError(f"{command}: exit {done.returncode}: {done.stderr.decode('utf-8', 'replace')}")
    return done.stdout.decode("utf-8")


def outputs(sectex, path, work):
    text = work / "text.txt"
    run([sectex, "convert", "-t", "text", "--single", str(text), str(path)])
    return run([sectex, "toc", str(path)]), text.read_text("utf-8")


FORMATTING_TAGS = re.compile(r"</?(em|strong|del|u|sup|sub)>")


def words(text):
    return FORMATTING_TAGS.sub("", text).split()


def documents(fixtures):
    return sorted(Path(fixtures).glob("*.md"))


def main():
    sectex, fixtures = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        constructs = work / "constructs.md"
        constructs.write_text(CONSTRUCTS, "utf-8")
        checked = [constructs] + documents(fixtures)
        for path in checked:
            back = work / "back.md"
            run([sectex, "convert", "-t", "md", "--single", str(back), str(path)])
            toc, text = outputs(sectex, path, work)
            toc_back, text_back = outputs(sectex, back, work)
            if toc != toc_back:
                failures.append(f"{path.name}: the heading tree changed:\n{toc}---\n{toc_back}")
            if words(text) != words(text_back):
                pairs = [f"  {a!r} / {b!r}" for a, b in zip(words(text), words(text_back)) if a != b]
                failures.append(f"{path.name}: the text changed:\n" + "\n".join(pairs[:5]))
    if len(checked) < 2:
        failures.append("no fixtures found")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(checked)} documents, {len(failures)} failures")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
