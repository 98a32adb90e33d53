#!/usr/bin/python3
"""Writes a large synthetic .docx for benchmarks and end-to-end checks.

Usage: make_docx.py OUT.docx --mb SIZE [--seed N]

word/document.xml grows to about SIZE megabytes: a heading every 30
paragraphs (levels 1 and 2 in turn, a title first), runs in bold and italic,
hyperlinks, bookmarks, footnotes, bullet and numbered lists, 3x3 tables and
inline images. Only the standard library is used (Debian's python3).
"""
import argparse
import random
import struct
import zipfile
import zlib

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NAMESPACES = (
    f'xmlns:w="{W}" xmlns:r="{R}" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"'
)
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
WORDS = ("section report value system table figure result method sample data model "
         "analysis review change process design group level order point source test "
         "measure output input record format reader stream token chapter note").split()


def png_bytes():
    """A valid 2x2 RGB PNG."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\x00" + b"\xff\x00\x00\x00\xff\x00" for _ in range(2))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Document:
    def __init__(self, rng):
        self.rng = rng
        self.paragraphs = 0
        self.headings = 0
        self.footnotes = 0
        self.bookmarks = 0
        self.images = 0

    def words(self, count):
        return " ".join(self.rng.choice(WORDS) for _ in range(count))

    def run(self, text, props=""):
        rpr = f"<w:rPr>{props}</w:rPr>" if props else ""
        return f'<w:r>{rpr}<w:t xml:space="preserve">{text}</w:t></w:r>'

    def heading(self):
        self.headings += 1
        self.bookmarks += 1
        style = "Title" if self.headings == 1 else ("Heading1" if self.headings % 2 == 0 else "Heading2")
        return (f'<w:p><w:pPr><w:pStyle w:val="{style}"/></w:pPr>'
                f'<w:bookmarkStart w:id="{self.bookmarks}" w:name="_Toc{self.bookmarks}"/>'
                f'{self.run(f"Heading {self.headings}: " + self.words(3).title())}'
                f'<w:bookmarkEnd w:id="{self.bookmarks}"/></w:p>')

    def body_paragraph(self, index):
        parts = [self.run(self.words(12) + " "), self.run(self.words(3), "<w:b/>"),
                 self.run(" " + self.words(8) + " "), self.run(self.words(2), "<w:i/>"),
                 self.run(" " + self.words(10) + ".")]
        if index % 5 == 0:
            link = f"rLink{index % 7}"
            parts.insert(2, f'<w:hyperlink r:id="{link}">{self.run("link " + self.words(2))}</w:hyperlink>')
        if index % 10 == 0:
            self.footnotes += 1
            parts.append(f'<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr>'
                         f'<w:footnoteReference w:id="{self.footnotes}"/></w:r>')
        if index % 90 == 45:
            self.images += 1
            parts.append(
                '<w:r><w:drawing><wp:inline><wp:extent cx="1828800" cy="914400"/>'
                f'<wp:docPr id="{self.images}" name="Picture {self.images}" descr="Figure {self.images}"/>'
                '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
                '<pic:pic><pic:blipFill><a:blip r:embed="rImage"/></pic:blipFill></pic:pic>'
                '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>')
        props = ""
        if index % 30 in (20, 21, 22):
            props = '<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>'
        elif index % 30 in (24, 25):
            props = '<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="2"/></w:numPr></w:pPr>'
        return f"<w:p>{props}{''.join(parts)}</w:p>"

    def table(self):
        rows = []
        for _ in range(3):
            cells = "".join(f"<w:tc><w:p>{self.run(self.words(3))}</w:p></w:tc>" for _ in range(3))
            rows.append(f"<w:tr>{cells}</w:tr>")
        return ("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
                "<w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>" + "".join(rows) + "</w:tbl>")

    def next_block(self):
        index = self.paragraphs
        self.paragraphs += 1
        if index % 30 == 0:
            return self.heading()
        if index % 60 == 15:
            return self.table()
        return self.body_paragraph(index)


def styles_xml():
    def style(style_id, name, ppr="", rpr=""):
        return (f'<w:style w:type="paragraph" w:styleId="{style_id}"><w:name w:val="{name}"/>'
                f'<w:basedOn w:val="Normal"/><w:pPr><w:keepNext/>{ppr}</w:pPr><w:rPr>{rpr}</w:rPr></w:style>')
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="{W}">'
            '<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/>'
            '<w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>'
            '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
            + style("Title", "Title", "", '<w:sz w:val="56"/>')
            + style("Heading1", "heading 1", '<w:outlineLvl w:val="0"/>', '<w:b/><w:sz w:val="32"/>')
            + style("Heading2", "heading 2", '<w:outlineLvl w:val="1"/>', '<w:b/><w:sz w:val="26"/>')
            + '</w:styles>')


def numbering_xml():
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering xmlns:w="{W}">'
            '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:start w:val="1"/>'
            '<w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl></w:abstractNum>'
            '<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/>'
            '<w:lvlText w:val="\u2022"/></w:lvl></w:abstractNum>'
            '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
            '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>')


def write_footnotes(archive, count, rng):
    with archive.open("word/footnotes.xml", "w", force_zip64=True) as out:
        out.write((f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:footnotes {NAMESPACES}>'
                   '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>'
                   '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/>'
                   '</w:r></w:p></w:footnote>').encode())
        for note in range(1, count + 1):
            text = " ".join(rng.choice(WORDS) for _ in range(10))
            out.write((f'<w:footnote w:id="{note}"><w:p><w:r><w:footnoteRef/></w:r>'
                       f'<w:r><w:t xml:space="preserve"> Note {note}: {text}.</w:t></w:r></w:p></w:footnote>').encode())
        out.write(b"</w:footnotes>")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--mb", type=float, required=True, help="size of word/document.xml in megabytes")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    target = int(args.mb * 1024 * 1024)
    rng = random.Random(args.seed)
    document = Document(rng)

    with zipfile.ZipFile(args.out, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        archive.writestr("[Content_Types].xml",
                         '<?xml version="1.0" encoding="UTF-8"?>'
                         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                         '<Default Extension="xml" ContentType="application/xml"/>'
                         '<Default Extension="png" ContentType="image/png"/>'
                         '<Override PartName="/word/document.xml" ContentType="application/'
                         'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        archive.writestr("_rels/.rels",
                         '<?xml version="1.0" encoding="UTF-8"?>'
                         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                         f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/>'
                         '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/'
                         'relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>')
        links = "".join(f'<Relationship Id="rLink{i}" Type="{REL}/hyperlink" '
                        f'Target="https://example.com/page/{i}" TargetMode="External"/>' for i in range(7))
        archive.writestr("word/_rels/document.xml.rels",
                         '<?xml version="1.0" encoding="UTF-8"?>'
                         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                         f'<Relationship Id="rStyles" Type="{REL}/styles" Target="styles.xml"/>'
                         f'<Relationship Id="rNumbering" Type="{REL}/numbering" Target="numbering.xml"/>'
                         f'<Relationship Id="rFootnotes" Type="{REL}/footnotes" Target="footnotes.xml"/>'
                         f'<Relationship Id="rImage" Type="{REL}/image" Target="media/image1.png"/>'
                         f'{links}</Relationships>')
        archive.writestr("word/styles.xml", styles_xml())
        archive.writestr("word/numbering.xml", numbering_xml())
        archive.writestr("word/media/image1.png", png_bytes(), compress_type=zipfile.ZIP_STORED)
        archive.writestr("docProps/core.xml",
                         '<?xml version="1.0" encoding="UTF-8"?><cp:coreProperties xmlns:cp="http://schemas.'
                         'openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/'
                         'elements/1.1/"><dc:title>Generated benchmark document</dc:title>'
                         '<dc:creator>make_docx.py</dc:creator></cp:coreProperties>')
        with archive.open("word/document.xml", "w", force_zip64=True) as out:
            head = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document {NAMESPACES}><w:body>'
            out.write(head.encode())
            written = len(head)
            tail = "<w:sectPr/></w:body></w:document>"
            while written + len(tail) < target:
                block = document.next_block().encode()
                out.write(block)
                written += len(block)
            out.write(tail.encode())
        write_footnotes(archive, document.footnotes, rng)
    print(f"{args.out}: {document.paragraphs} blocks, {document.headings} headings, "
          f"{document.footnotes} footnotes, {document.images} images")


if __name__ == "__main__":
    main()
