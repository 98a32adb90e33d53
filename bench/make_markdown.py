#!/usr/bin/python3
"""Writes a synthetic Markdown document of about SIZE megabytes (default 10)
to PATH: sections of headings, paragraphs with inline markup, lists, a table,
fenced code, block quotes and footnotes, repeated with varying text."""
import random
import sys


def section(rng, n):
    words = ["alpha", "beta", "gamma", "delta", "section", "reader", "token", "stream",
             "paragraph", "heading", "note", "table", "list", "quote", "code", "link"]

    def sentence(k=14):
        return " ".join(rng.choice(words) for _ in range(k)).capitalize() + "."

    out = [f"## Section {n}\n\n",
           f"{sentence()} *{sentence(3)}* and **{sentence(2)}** with `code {n}` "
           f"and a [link](https://example.com/{n}) and a note[^n{n}].\n{sentence()}\n\n",
           f"### Part {n}.1\n\n",
           "".join(f"- {sentence(6)}\n  - {sentence(4)}\n" for _ in range(3)), "\n",
           "".join(f"{i}. {sentence(5)}\n" for i in range(1, 4)), "\n",
           "| a | b | c |\n|:--|:-:|--:|\n", "".join(f"| {sentence(2)} | {i} | ~~x~~ |\n" for i in range(4)),
           "\n```c\nint main(void) { return 0; }\n```\n\n",
           f"> {sentence()}\n> {sentence()}\n\n",
           f"[^n{n}]: {sentence(8)}\n\n"]
    return "".join(out)


def main():
    path = sys.argv[1]
    size = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    rng = random.Random(7)
    limit = int(size * 1024 * 1024)
    with open(path, "w", encoding="utf-8") as out:
        out.write("---\ntitle: Synthetic\nauthor: Bench\n---\n\n# Synthetic document\n\n")
        written, n = 0, 0
        while written < limit:
            text = section(rng, n)
            out.write(text)
            written += len(text)
            n += 1


if __name__ == "__main__":
    main()
