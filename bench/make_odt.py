#!/usr/bin/python3
"""Writes a large synthetic .odt for benchmarks, with the content of make_docx.py.

Usage: make_odt.py OUT.odt (--mb SIZE | --blocks N) [--seed N]

The blocks are those make_docx.py writes with the same seed (the same words,
headings every 30 paragraphs, bold and italic spans, links, bookmarks,
footnotes, lists, 3x3 tables and images), so --blocks with the count that
make_docx.py printed gives the same document in OpenDocument; --mb grows
content.xml to about SIZE megabytes instead.
"""
import argparse
import random
import zipfile

from make_docx import WORDS, png_bytes

NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3"')
MEDIA_TYPE = "application/vnd.oasis.opendocument.text"


class Document:
    def __init__(self, rng):
        self.rng = rng
        self.paragraphs = 0
        self.headings = 0
        self.footnotes = 0
        self.images = 0
        self.in_list = None

    def words(self, count):
        return " ".join(self.rng.choice(WORDS) for _ in range(count))

    def heading(self):
        self.headings += 1
        style, level = (("Title", 1) if self.headings == 1 else
                        ("Heading_20_1", 1) if self.headings % 2 == 0 else ("Heading_20_2", 2))
        return (f'<text:h text:style-name="{style}" text:outline-level="{level}">'
                f'<text:bookmark text:name="_Toc{self.headings}"/>'
                f'Heading {self.headings}: {self.words(3).title()}</text:h>')

    def body_paragraph(self, index):
        parts = [self.words(12) + " ", f'<text:span text:style-name="Bold">{self.words(3)}</text:span>',
                 " " + self.words(8) + " ", f'<text:span text:style-name="Italic">{self.words(2)}</text:span>',
                 " " + self.words(10) + "."]
        if index % 5 == 0:
            parts.insert(2, f'<text:a xlink:href="https://example.com/page/{index % 7}">link {self.words(2)}</text:a>')
        if index % 10 == 0:
            self.footnotes += 1
            text = " ".join(self.rng.choice(WORDS) for _ in range(10))
            parts.append(f'<text:note text:id="ftn{self.footnotes}" text:note-class="footnote">'
                         f'<text:note-citation>{self.footnotes}</text:note-citation><text:note-body>'
                         f'<text:p>Note {self.footnotes}: {text}.</text:p></text:note-body></text:note>')
        if index % 90 == 45:
            self.images += 1
            parts.append('<draw:frame svg:width="2in" svg:height="1in"><draw:image xlink:href="Pictures/image1.png"/>'
                         f'<svg:desc>Figure {self.images}</svg:desc></draw:frame>')
        paragraph = f"<text:p>{''.join(parts)}</text:p>"
        wanted = "L1" if index % 30 in (20, 21, 22) else "L2" if index % 30 in (24, 25) else None
        opening = ""
        if wanted != self.in_list:
            opening = "</text:list>" if self.in_list else ""
            opening += f'<text:list text:style-name="{wanted}">' if wanted else ""
            self.in_list = wanted
        if wanted:
            return f"{opening}<text:list-item>{paragraph}</text:list-item>"
        return opening + paragraph

    def table(self):
        opening = "</text:list>" if self.in_list else ""
        self.in_list = None
        rows = "".join("<table:table-row>" + "".join(
            f"<table:table-cell><text:p>{self.words(3)}</text:p></table:table-cell>" for _ in range(3)) +
                       "</table:table-row>" for _ in range(3))
        return opening + '<table:table><table:table-column table:number-columns-repeated="3"/>' + rows + "</table:table>"

    def next_block(self):
        index = self.paragraphs
        self.paragraphs += 1
        if index % 30 == 0:
            opening = "</text:list>" if self.in_list else ""
            self.in_list = None
            return opening + self.heading()
        if index % 60 == 15:
            return self.table()
        return self.body_paragraph(index)


STYLES = (
    '<office:styles><style:default-style style:family="paragraph"><style:text-properties fo:font-size="11pt"/>'
    '</style:default-style><style:style style:name="Standard" style:family="paragraph"/>'
    '<style:style style:name="Title" style:family="paragraph" style:parent-style-name="Standard">'
    '<style:text-properties fo:font-size="28pt"/></style:style>'
    '<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" '
    'style:parent-style-name="Standard" style:default-outline-level="1"><style:text-properties fo:font-size="16pt" '
    'fo:font-weight="bold"/></style:style>'
    '<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" '
    'style:parent-style-name="Standard" style:default-outline-level="2"><style:text-properties fo:font-size="13pt" '
    'fo:font-weight="bold"/></style:style>'
    '<style:style style:name="Bold" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>'
    '<style:style style:name="Italic" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>'
    '<text:list-style style:name="L1"><text:list-level-style-number text:level="1" style:num-format="1" '
    'style:num-suffix="."/></text:list-style><text:list-style style:name="L2"><text:list-level-style-bullet '
    'text:level="1" text:bullet-char="\u2022"/></text:list-style></office:styles>')


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    size = parser.add_mutually_exclusive_group(required=True)
    size.add_argument("--mb", type=float, help="size of content.xml in megabytes")
    size.add_argument("--blocks", type=int, help="the block count make_docx.py printed")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    document = Document(random.Random(args.seed))
    with zipfile.ZipFile(args.out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        archive.writestr("mimetype", MEDIA_TYPE, compress_type=zipfile.ZIP_STORED)
        archive.writestr("META-INF/manifest.xml",
                         '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:'
                         'tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3"><manifest:file-entry '
                         f'manifest:full-path="/" manifest:media-type="{MEDIA_TYPE}"/></manifest:manifest>')
        archive.writestr("styles.xml", f'<?xml version="1.0" encoding="UTF-8"?><office:document-styles {NAMESPACES}>'
                         f'{STYLES}</office:document-styles>')
        archive.writestr("Pictures/image1.png", png_bytes(), compress_type=zipfile.ZIP_STORED)
        with archive.open("content.xml", "w", force_zip64=True) as out:
            head = (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NAMESPACES}>'
                    '<office:body><office:text>')
            out.write(head.encode())
            written = len(head)
            while (args.blocks is not None and document.paragraphs < args.blocks) or \
                    (args.mb is not None and written < args.mb * 1024 * 1024):
                block = document.next_block().encode()
                out.write(block)
                written += len(block)
            tail = ("</text:list>" if document.in_list else "") + "</office:text></office:body></office:document-content>"
            out.write(tail.encode())
    print(f"{args.out}: {document.paragraphs} blocks, {document.headings} headings, "
          f"{document.footnotes} footnotes, {document.images} images, content.xml {written} bytes")


if __name__ == "__main__":
    main()
