"""The HTML that sectex writes, read back with an HTML5 parser: no script
element, no event handler attribute, and no address that a browser would
run or that leaves the web (only http, https, mailto, relative references
and fragments), for hostile documents made here, every DOCX document of the
test corpus and, when SECTEX_CORPUS names a larger corpus, of that one too.

Usage: html_safety_test.py SECTEX TEST_CORPUS
TEST_CORPUS is the root of the test corpus (with docx/). Needs html5lib
(python3-html5lib, installed by scripts/setup.sh --test).
"""
import os
import re
import subprocess
import sys
import tempfile
import zipfile

try:
    import html5lib
except ImportError:
    print("FAIL html5lib is missing: install python3-html5lib (scripts/setup.sh --test)")
    sys.exit(1)

XHTML = "{http://www.w3.org/1999/xhtml}"
URL_ATTRIBUTES = {"href", "src", "action", "formaction", "poster", "cite", "background", "xlink:href", "data"}
ALLOWED_SCHEMES = {"http", "https", "mailto"}
SCHEME = re.compile(r"^([a-zA-Z][a-zA-Z0-9+.\-]*):")

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_LINK = R + "/hyperlink"
REL_IMAGE = R + "/image"

HOSTILE_TARGETS = [
    "javascript:alert(1)",
    "JaVaScRiPt:alert(2)",
    " javascript:alert(3)",
    "java\tscript:alert(4)",
    "&#106;avascript:alert(5)",
    "jav&#x0A;ascript:alert(6)",
    "data:text/html;base64,PHNjcmlwdD5hbGVydCg3KTwvc2NyaXB0Pg==",
    "vbscript:msgbox(8)",
    "file:///etc/passwd",
    "http://example.org/\"onmouseover=\"alert(9)",
    "http://example.org/'onmouseover='alert(10)",
    "https://example.org/a b<script>alert(11)</script>",
]


def attribute_text(text):
    """text as an XML attribute value; a leading "&#" stays an entity reference."""
    out = text.replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;").replace("\t", "&#9;")
    return out.replace("&amp;#", "&#")


def text_run(text):
    escaped = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % escaped


def hostile_document(path):
    rels = []
    body = ['<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>%s</w:p>' % text_run('<script>alert("h")</script>')]
    for n, target in enumerate(HOSTILE_TARGETS):
        rels.append('<Relationship Id="rL%d" Type="%s" Target="%s" TargetMode="External"/>'
                    % (n, REL_LINK, attribute_text(target), ))
        body.append('<w:p><w:hyperlink r:id="rL%d">%s</w:hyperlink></w:p>' % (n, text_run("link %d" % n)))
        body.append('<w:p><w:fldSimple w:instr="%s">%s</w:fldSimple></w:p>'
                    % (attribute_text(' HYPERLINK "%s" ' % target), text_run("field %d" % n)))
    bookmark = 'x" onclick="alert(12)\' onfocus=\'alert(13)'
    body.append('<w:p><w:bookmarkStart w:id="1" w:name="%s"/>%s<w:bookmarkEnd w:id="1"/></w:p>'
                % (attribute_text(bookmark), text_run("marked")))
    body.append('<w:p><w:hyperlink w:anchor="%s">%s</w:hyperlink></w:p>' % (attribute_text(bookmark), text_run("to mark")))
    body.append('<w:p>%s</w:p>' % text_run('<img src=x onerror=alert(14)> "quoted" \'single\' & <b>bold</b>'))
    hostile_value = attribute_text('" onload="alert(18)\'><script>alert(19)</script>')
    body.append('<w:p><m:oMath><m:r><m:rPr><m:sty m:val="%s"/><m:scr m:val="%s"/></m:rPr><m:t>%s</m:t></m:r>'
                '<m:nary><m:naryPr><m:chr m:val="%s"/></m:naryPr><m:e>%s</m:e></m:nary></m:oMath></w:p>'
                % (hostile_value, hostile_value, "&lt;script&gt;alert(20)&lt;/script&gt;", hostile_value,
                   '<w:r><w:t>&lt;img src=x onerror=alert(21)&gt;</w:t></w:r>'))
    body.append('<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>%s</w:p>' % text_run("Pictures \" onload=\"alert(15)"))
    images = [("rI0", "media/a.gif", False), ("rI1", "javascript:alert(16)", True), ("rI2", "file:///dev/zero", True)]
    for rid, target, external in images:
        rels.append('<Relationship Id="%s" Type="%s" Target="%s"%s/>'
                    % (rid, REL_IMAGE, attribute_text(target), ' TargetMode="External"' if external else ""))
        alt = 'alt "%s" \' onerror=\'alert(17)\' <script>' % rid
        body.append(
            '<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="457200"/>'
            '<wp:docPr id="%d" name="%s" descr="%s"/><a:graphic><a:graphicData '
            'uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:blipFill>'
            '<a:blip %s="%s"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline>'
            '</w:drawing></w:r></w:p>'
            % (len(rels), attribute_text(alt), attribute_text(alt), "r:link" if external else "r:embed", rid))
    gif = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
           b"\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
    namespaces = ('xmlns:w="%s" xmlns:r="%s" '
                  'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
                  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
                  'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" '
                  'xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math"' % (W, R))
    styles = ('<w:styles xmlns:w="%s"><w:style w:type="paragraph" w:default="1" w:styleId="Normal">'
              '<w:name w:val="Normal"/></w:style><w:style w:type="paragraph" w:styleId="Heading1">'
              '<w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr></w:style></w:styles>' % W)
    package = "http://schemas.openxmlformats.org/package/2006"
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="%s/content-types"><Default Extension="rels" '
                   'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Default Extension="gif" ContentType="image/gif"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/'
                   'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>' % package)
        z.writestr("_rels/.rels",
                   '<Relationships xmlns="%s/relationships"><Relationship Id="rId1" '
                   'Type="%s/officeDocument" Target="word/document.xml"/></Relationships>' % (package, R))
        z.writestr("word/_rels/document.xml.rels",
                   '<Relationships xmlns="%s/relationships"><Relationship Id="rS" Type="%s/styles" '
                   'Target="styles.xml"/>%s</Relationships>' % (package, R, "".join(rels)))
        z.writestr("word/styles.xml", styles)
        z.writestr("word/media/a.gif", gif)
        z.writestr("word/document.xml",
                   '<w:document %s><w:body>%s</w:body></w:document>' % (namespaces, "".join(body)))


def unsafe_url(value):
    """Why a URL attribute value is unsafe, or None. value is entity-decoded
    already; browsers drop tabs and newlines and trim controls and spaces."""
    url = re.sub(r"[\t\n\r]", "", value).strip("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f"
                                                "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c"
                                                "\x1d\x1e\x1f \x7f")
    if "javascript" in re.sub(r"[\x00-\x20\x7f]", "", url).lower():
        return "names javascript"
    scheme = SCHEME.match(url)
    if scheme and scheme.group(1).lower() not in ALLOWED_SCHEMES:
        return "scheme %s:" % scheme.group(1)
    return None


def problems_of(path):
    with open(path, "rb") as f:
        tree = html5lib.parse(f, treebuilder="etree", namespaceHTMLElements=True)
    found = []
    for element in tree.iter():
        tag = element.tag if isinstance(element.tag, str) else ""
        local = tag[len(XHTML):] if tag.startswith(XHTML) else tag.rsplit("}", 1)[-1]
        if local in ("script", "iframe", "object", "embed", "base", "meta") and not (
                local == "meta" and set(element.attrib) <= {"charset", "name", "content"}
                and "http-equiv" not in element.attrib):
            found.append("<%s> element" % local)
        for name, value in element.attrib.items():
            name = name.rsplit("}", 1)[-1].lower() if isinstance(name, str) else str(name)
            if name.startswith("on"):
                found.append("attribute %s=%r on <%s>" % (name, value, local))
            if name in URL_ATTRIBUTES or name == "href":
                why = unsafe_url(value)
                if why:
                    found.append("%s=%r on <%s>: %s" % (name, value, local, why))
    return found


def convert(sectex, inputs, out):
    result = subprocess.run([sectex, "convert", *inputs, "-o", out, "-j", "4"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    return result.returncode, result.stderr.decode("utf-8", "replace")


def html_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".html"):
                yield os.path.join(folder, name)


def main():
    sectex, test_corpus = sys.argv[1], sys.argv[2]
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as work:
        hostile = os.path.join(work, "hostile.docx")
        hostile_document(hostile)
        code, errors = convert(sectex, [hostile], os.path.join(work, "hostile"))
        if code != 0:
            failures.append("hostile.docx did not convert (exit %d): %s" % (code, errors.strip()))
        # Every document of the test corpus converts; of a larger corpus,
        # those the reader refuses fail alone and the others must be safe.
        code, errors = convert(sectex, [os.path.join(test_corpus, "docx")], os.path.join(work, "corpus"))
        if code != 0:
            failures.append("the test corpus did not convert (exit %d): %s" % (code, errors.strip()))
        extra = os.environ.get("SECTEX_CORPUS")
        if extra:
            convert(sectex, [os.path.join(extra, "docx")], os.path.join(work, "extra"))
        else:
            print("SECTEX_CORPUS is not set: hostile documents and the test corpus only")
        for path in html_files(work):
            checked += 1
            for problem in problems_of(path):
                failures.append("%s: %s" % (os.path.relpath(path, work), problem))
        from_corpus = sum(1 for _ in html_files(os.path.join(work, "corpus")))
        if from_corpus == 0:
            failures.append("no HTML file came from the test corpus")
    for failure in failures:
        print("FAIL", failure)
    print("%d HTML files checked" % checked)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
