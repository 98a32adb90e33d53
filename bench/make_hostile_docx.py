#!/usr/bin/python3
"""Writes a .docx whose one count is hostile, for bench/hostile_counts.sh.

Usage: make_hostile_docx.py KIND N OUT.docx

KIND is one of
  comments    N distinct comments, each referenced once
  footnotes   N distinct footnotes, each referenced once
  bookmarks   N bookmarks whose names all map to the same HTML id
  prefixes    N bookmarks whose names share their first 64 bytes
  numstyles   N numbering styles and N list paragraphs through numStyleLink
  hyperlinks  N distinct external hyperlinks
Only the standard library is used (Debian's python3).
"""
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS = f'xmlns:w="{W}" xmlns:r="{R}"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PER_PARAGRAPH = 10


def paragraphs(n, item):
    """n items, PER_PARAGRAPH to a paragraph, under one heading."""
    out = ['<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Start</w:t></w:r></w:p>']
    for start in range(0, n, PER_PARAGRAPH):
        out.append("<w:p>" + "".join(item(i) for i in range(start, min(n, start + PER_PARAGRAPH))) + "</w:p>")
    return "".join(out)


def notes_part(tag, n):
    return (f"<w:{tag}s {NS}>" + "".join(
        f'<w:{tag} w:id="{i + 1}"><w:p><w:r><w:t>note {i}</w:t></w:r></w:p></w:{tag}>' for i in range(n)) +
        f"</w:{tag}s>")


def build(kind, n):
    parts = {}
    rels = [f'<Relationship Id="rStyles" Type="{REL}/styles" Target="styles.xml"/>']
    styles = ('<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>'
              '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>'
              '<w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style>')
    if kind == "comments":
        body = paragraphs(n, lambda i: f'<w:r><w:t>c{i} </w:t></w:r><w:r><w:commentReference w:id="{i + 1}"/></w:r>')
        parts["word/comments.xml"] = notes_part("comment", n)
        rels.append(f'<Relationship Id="rComments" Type="{REL}/comments" Target="comments.xml"/>')
    elif kind == "footnotes":
        body = paragraphs(n, lambda i: f'<w:r><w:t>f{i} </w:t></w:r><w:r><w:footnoteReference w:id="{i + 1}"/></w:r>')
        parts["word/footnotes.xml"] = notes_part("footnote", n)
        rels.append(f'<Relationship Id="rFootnotes" Type="{REL}/footnotes" Target="footnotes.xml"/>')
    elif kind in ("bookmarks", "prefixes"):
        # "same.,;", "same;,." ... (digits of i written in bytes that all become '_') share one id;
        # or 70-byte names alike in their first 64.
        def name(i):
            symbols = ".,;:!?()[]"
            return ("x" * 64 + f"{i:06d}") if kind == "prefixes" else "same" + "".join(
                symbols[int(d)] for d in f"{i:06d}")
        body = paragraphs(n, lambda i: f'<w:bookmarkStart w:id="{i}" w:name="{name(i)}"/><w:r><w:t>b{i} </w:t>'
                                       f'</w:r><w:bookmarkEnd w:id="{i}"/>')
    elif kind == "numstyles":
        styles += "".join(f'<w:style w:type="numbering" w:styleId="List{i}"><w:pPr><w:numPr>'
                          f'<w:numId w:val="2"/></w:numPr></w:pPr></w:style>' for i in range(n))
        parts["word/numbering.xml"] = (
            f'<w:numbering {NS}><w:abstractNum w:abstractNumId="1"><w:numStyleLink w:val="List{n - 1}"/>'
            '</w:abstractNum><w:abstractNum w:abstractNumId="2"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/>'
            '<w:lvlText w:val="%1."/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="1"/>'
            '</w:num><w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num></w:numbering>')
        rels.append(f'<Relationship Id="rNumbering" Type="{REL}/numbering" Target="numbering.xml"/>')
        body = "".join('<w:p><w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr></w:pPr>'
                       f'<w:r><w:t>item {i}</w:t></w:r></w:p>' for i in range(n))
    elif kind == "hyperlinks":
        rels += [f'<Relationship Id="rL{i}" Type="{REL}/hyperlink" Target="https://example.com/{i}" '
                 'TargetMode="External"/>' for i in range(n)]
        body = paragraphs(n, lambda i: f'<w:hyperlink r:id="rL{i}"><w:r><w:t>link {i} </w:t></w:r></w:hyperlink>')
    else:
        sys.exit(f"unknown kind {kind}")
    parts["word/document.xml"] = f"<w:document {NS}><w:body>{body}</w:body></w:document>"
    parts["word/styles.xml"] = f"<w:styles {NS}>{styles}</w:styles>"
    parts["word/_rels/document.xml.rels"] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + "".join(rels) +
        "</Relationships>")
    parts["_rels/.rels"] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        f'<Relationship Id="rDoc" Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>')
    parts["[Content_Types].xml"] = (
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
    return parts


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    kind, n, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in build(kind, n).items():
            archive.writestr(name, data)


if __name__ == "__main__":
    main()
