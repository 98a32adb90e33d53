#!/usr/bin/python3
"""Writes an EPUB 3 book of plain chapters (h1, paragraphs, a list, a link to
the next chapter) of about the given size of XHTML, with a navigation
document listing every chapter.
Usage: bench/make_epub.py OUT.epub [--mb N] [--chapters N]
"""
import argparse
import zipfile

PARAGRAPH = ("<p>The ship sailed on through the long night, and the crew kept their watch "
             "by turns, <em>speaking little</em>, while the wind rose and fell.</p>\n")


def chapter(number, last, size):
    link = "" if last else f'<p>Go on to <a href="c{number + 1}.xhtml#top">the next chapter</a>.</p>'
    body = [f'<h1 id="top">Chapter {number}</h1>\n', "<ul><li>one</li><li>two</li></ul>\n"]
    while sum(map(len, body)) < size:
        body.append(PARAGRAPH)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<html xmlns="http://www.w3.org/1999/xhtml">'
            f"<head><title>{number}</title></head><body>{''.join(body)}{link}</body></html>")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mb", type=float, default=10)
    parser.add_argument("--chapters", type=int, default=50)
    args = parser.parse_args()
    size = int(args.mb * 1e6 / args.chapters)
    items = "".join(f'<item id="c{i}" href="c{i}.xhtml" media-type="application/xhtml+xml"/>'
                    for i in range(1, args.chapters + 1))
    spine = "".join(f'<itemref idref="c{i}"/>' for i in range(1, args.chapters + 1))
    nav = "".join(f'<li><a href="c{i}.xhtml">Chapter {i}</a></li>' for i in range(1, args.chapters + 1))
    with zipfile.ZipFile(args.out, "w") as book:
        book.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip")
        book.writestr("META-INF/container.xml",
                      '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
                      '<rootfiles><rootfile full-path="OPS/book.opf" media-type="application/oebps-package+xml"/>'
                      "</rootfiles></container>", zipfile.ZIP_DEFLATED)
        book.writestr("OPS/book.opf",
                      '<package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata '
                      'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Bench</dc:title></metadata>'
                      f'<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" '
                      f'properties="nav"/>{items}</manifest><spine>{spine}</spine></package>',
                      zipfile.ZIP_DEFLATED)
        book.writestr("OPS/nav.xhtml",
                      '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
                      f'<body><nav epub:type="toc"><ol>{nav}</ol></nav></body></html>', zipfile.ZIP_DEFLATED)
        for i in range(1, args.chapters + 1):
            book.writestr(f"OPS/c{i}.xhtml", chapter(i, i == args.chapters, size), zipfile.ZIP_DEFLATED)
    print(f"{args.out}: {args.chapters} chapters, about {args.mb} MB of XHTML")


if __name__ == "__main__":
    main()
