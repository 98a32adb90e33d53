"""Images of sections rendered in memory: the same references and sizes as
the files of a written folder, so that Section.chars equals sections.json."""

import json
import os
import struct
import zipfile
import zlib

import pytest

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def png(width, height):
    """A PNG header of the given pixel size: enough for the size probes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IEND", b""))


def drawing(number, alt, extent):
    size = '<wp:extent cx="1828800" cy="914400"/>' if extent else ""
    return (f'<w:p><w:r><w:drawing><wp:inline>{size}<wp:docPr id="{number}" name="picture" descr="{alt}"/>'
            '<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>'
            f'<pic:blipFill><a:blip r:embed="rIdImage{number}"/></pic:blipFill></pic:pic></a:graphicData>'
            '</a:graphic></wp:inline></w:drawing></w:r></w:p>')


def write_docx(path):
    """Two sections; the first holds an image with its size in the document,
    the second one without (so its size comes from the image itself)."""
    def heading(text):
        return f'<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>{text}</w:t></w:r></w:p>'

    def para(text):
        return f"<w:p><w:r><w:t>{text}</w:t></w:r></w:p>"

    body = (heading("Pictures") + para("A chart follows.") + drawing(1, "a chart", True) + heading("More") +
            drawing(2, "a photo", False) + para("The end."))
    ns = (f'xmlns:w="{W}" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
          'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
          'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
          'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"')
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Default Extension="png" ContentType="image/png"/>'
            '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.wordprocessingml.document.main+xml"/>'
            '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-'
            'officedocument.wordprocessingml.styles+xml"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
            f'relationships"><Relationship Id="rId1" Type="{rel}/officeDocument" Target="word/document.xml"/>'
            "</Relationships>",
        "word/_rels/document.xml.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
            f'relationships"><Relationship Id="rId1" Type="{rel}/styles" Target="styles.xml"/>'
            f'<Relationship Id="rIdImage1" Type="{rel}/image" Target="media/chart.png"/>'
            f'<Relationship Id="rIdImage2" Type="{rel}/image" Target="media/photo.png"/></Relationships>',
        "word/styles.xml":
            f'<?xml version="1.0"?><w:styles xmlns:w="{W}"><w:style w:type="paragraph" w:default="1" '
            'w:styleId="Normal"><w:name w:val="Normal"/></w:style><w:style w:type="paragraph" '
            'w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr>'
            "</w:style></w:styles>",
        "word/document.xml": f'<?xml version="1.0"?><w:document {ns}><w:body>{body}</w:body></w:document>',
        "word/media/chart.png": png(192, 96),
        "word/media/photo.png": png(300, 200),
    }
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in parts.items():
            archive.writestr(name, data)
    return path


@pytest.fixture
def pictures(tmp_path):
    return write_docx(tmp_path / "pictures.docx")


@pytest.mark.parametrize("kind", ["html", "text", "xml"])
def test_chars_of_rendered_sections_equal_those_of_the_written_folder(sectex, pictures, tmp_path, kind):
    written = sectex.convert_to_folder(pictures, tmp_path / "out", kind)
    data = json.loads((tmp_path / "out" / "sections.json").read_text())
    with sectex.convert(pictures, kind) as document:
        assert [s.chars for s in document.sections] == [s["characters"] for s in data["sections"]]
        assert [s.chars for s in document.sections] == [s.chars for s in written]
        for section, entry in zip(document.sections, data["sections"]):
            file_text = (tmp_path / "out" / entry["file"]).read_text(encoding="utf-8")
            assert document.render(section) + document.notes(section) in file_text


def test_rendered_images_are_files_under_the_image_root(sectex, pictures, tmp_path):
    with sectex.convert(pictures) as document:
        html = document.render(1) + document.render(2)
        root = document.image_root
        assert 'src="images/chart.png"' in html and 'src="images/photo.png"' in html
        for name in ("chart.png", "photo.png"):
            assert os.path.isfile(os.path.join(root, "images", name))
        # Rendering again refers to the same copies.
        assert document.render(1) in html
        assert sorted(os.listdir(os.path.join(root, "images"))) == ["chart.png", "photo.png"]
    assert not os.path.exists(root)
