#!/usr/bin/python3
"""Writes a long web page of about MB megabytes: sections with h2/h3
headings, paragraphs with formatting and links, lists, tables and
footnotes, the mix of a long manual or reference page.
Usage: bench/make_html.py OUT.html [--mb MB]
"""
import argparse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mb", type=float, default=50)
    args = parser.parse_args()
    target = int(args.mb * 1024 * 1024)
    parts = ['<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>Long page</title></head><body>',
             "<nav><a href=\"/\">Home</a> <a href=\"/docs\">Docs</a></nav><main><h1>The long page</h1>"]
    size = sum(len(p) for p in parts)
    notes = []
    section = 0
    while size < target:
        section += 1
        block = [f'<h2 id="s{section}">Section {section}</h2>']
        for sub in range(3):
            block.append(f"<h3>Part {section}.{sub}</h3>")
            for para in range(4):
                block.append(
                    f"<p>Paragraph {para} of part {section}.{sub} has <b>bold</b>, <i>italic</i> and "
                    f'<a href="https://example.com/{section}/{sub}">a link</a> among its plain words, which '
                    "run on for a while as the prose of a manual does, explaining one thing after another "
                    f'in some detail.<sup><a href="#fn{len(notes) + 1}" id="r{len(notes) + 1}">{len(notes) + 1}</a></sup></p>')
                notes.append(f"Note {len(notes) + 1} of section {section}.")
            block.append("<ul>" + "".join(f"<li>Item {i} of the list</li>" for i in range(5)) + "</ul>")
        block.append("<table><tr><th>Key</th><th>Value</th></tr>" +
                     "".join(f"<tr><td>k{i}</td><td>v{i}</td></tr>" for i in range(6)) + "</table>")
        text = "".join(block)
        parts.append(text)
        size += len(text)
    parts.append("</main><section class=\"footnotes\"><ol>")
    parts.extend(f'<li id="fn{i + 1}">{note} <a href="#r{i + 1}">back</a></li>' for i, note in enumerate(notes))
    parts.append("</ol></section></body></html>")
    with open(args.out, "w", encoding="utf-8") as out:
        out.write("".join(parts))
    print(f"{args.out}: {section} sections, {len(notes)} notes")


if __name__ == "__main__":
    main()
