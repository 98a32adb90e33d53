// Writing test books.
#include "tests/readers/epub/epub_builder.h"

namespace epub_test {

// Builds an EPUB in memory from an EpubBook. BookParts turns the description into a map from part
// name to bytes, ZipBytes packs such a map into an archive, and BookBytes chains the two. Strings
// go into the XML as they stand, without escaping, so callers pass ready markup and must keep it
// well formed themselves.
std::string Xhtml(const std::string &body) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         "\n<!DOCTYPE html>\n"
         R"(<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">)"
         "<head><title>t</title></head><body>" +
         body + "</body></html>";
}

PartMap BookParts(const EpubBook &book) {
  std::string manifest, spine;
  for (size_t i = 0; i < book.chapters.size(); ++i) {
    // Ids count from 1, so chapters[0] is c1. The manifest item and its itemref must agree on it,
    // and items added through book.manifest need other ids.
    const std::string id = "c" + std::to_string(i + 1);
    manifest += "<item id=\"" + id + "\" href=\"" + book.chapters[i].file +
                "\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\" " + book.chapters[i].itemref + "/>";
  }
  PartMap parts = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">)"
       R"(<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>)"
       "</rootfiles></container>"},
  };
  if (!book.nav.empty()) {
    manifest += R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)";
    // Placed before the chapters, so the navigation document comes first in the spine; otherwise
    // only the manifest names it.
    if (book.navInSpine) spine = R"(<itemref idref="nav"/>)" + spine;
    parts["OEBPS/nav.xhtml"] =
        Xhtml("<nav epub:type=\"toc\"><h1>Contents</h1><ol>" + book.nav + "</ol></nav>");
  }
  std::string spineAttributes;
  if (!book.ncx.empty()) {
    manifest += R"(<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>)";
    // The leading space matters: this text is joined directly to "<spine".
    spineAttributes = R"( toc="ncx")";
    parts["OEBPS/toc.ncx"] =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        "\n<!DOCTYPE ncx PUBLIC \"-//NISO//DTD ncx 2005-1//EN\" "
        "\"http://www.daisy.org/z3986/2005/ncx-2005-1.dtd\">\n"
        R"(<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head/><docTitle><text>T</text></docTitle>)"
        "<navMap>" +
        book.ncx + "</navMap></ncx>";
  }
  parts["OEBPS/content.opf"] =
      R"(<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">)"
      R"(<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:x</dc:identifier>)" +
      book.metadata + "</metadata><manifest>" + manifest + book.manifest + "</manifest><spine" +
      spineAttributes + ">" + spine + book.spine + "</spine></package>";
  for (const Chapter &chapter : book.chapters) parts["OEBPS/" + chapter.file] = Xhtml(chapter.body);
  // Must stay last: assignment replaces a part of the same name, so an extra "OEBPS/content.opf"
  // wins over the one built above.
  for (const auto &[name, bytes] : book.extra) parts[name] = bytes;
  return parts;
}

std::string ZipBytes(const PartMap &parts) {
  docx_test::TempFile file;
  docx_test::WriteZip(file.path(), parts);
  return docx_test::ReadFile(file.path());
}

std::string BookBytes(const EpubBook &book) { return ZipBytes(BookParts(book)); }

}  // namespace epub_test
