// libFuzzer target: books through the EPUB reader. The input names parts
// of a small book, each after a line "@@NAME" (OEBPS/one.xhtml when the
// input starts without one); they replace the book's default parts, and the
// whole is stored uncompressed in a zip, so mutations reach the container,
// the package document, the navigation document, the NCX and the chapters.
// Seeds: fuzz/corpus/epub; with fuzz/epub.dict.
#include "fuzz/reader_fuzz_driver.h"
#include "fuzz/stored_package.h"
#include "readers/epub/epub_reader.h"

namespace {

constexpr char kContainer[] =
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
    "</rootfiles></container>";
constexpr char kPackage[] =
    "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>T</dc:title></metadata><manifest>"
    "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>"
    "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>"
    "<item id=\"one\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "<item id=\"two\" href=\"two.xhtml\" media-type=\"application/xhtml+xml\"/>"
    "</manifest><spine toc=\"ncx\"><itemref idref=\"one\"/><itemref idref=\"two\" linear=\"no\"/></spine>"
    "</package>";
constexpr char kNav[] =
    "<html xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><nav epub:type=\"toc\"><ol>"
    "<li><a href=\"one.xhtml\">One</a><ol><li><a href=\"one.xhtml#s\">S</a></li></ol></li>"
    "<li><a href=\"two.xhtml\">Two</a></li></ol></nav></body></html>";
constexpr char kNcx[] =
    "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\"><navMap><navPoint><navLabel><text>One</text>"
    "</navLabel><content src=\"one.xhtml\"/></navPoint></navMap></ncx>";
constexpr char kOne[] =
    "<html><body><p class=\"chapter\">One</p><p id=\"s\">S <a href=\"two.xhtml#t\">two</a></p></body></html>";
constexpr char kTwo[] = "<html><body><h1 id=\"t\">Two</h1><p>Text.</p></body></html>";

// Splits "@@name\ncontent@@name\ncontent..." into the parts it names.
void ReadParts(std::string_view input, std::map<std::string, std::string_view> &parts) {
  std::string name = "OEBPS/one.xhtml";
  while (!input.empty()) {
    if (input.substr(0, 2) == "@@") {
      const size_t lineEnd = input.find('\n');
      if (lineEnd == std::string_view::npos) return;
      name = std::string(input.substr(2, lineEnd - 2));
      input.remove_prefix(lineEnd + 1);
    }
    const size_t next = input.find("\n@@");
    const std::string_view content = input.substr(0, next);
    if (!name.empty()) parts[name] = content;
    if (next == std::string_view::npos) return;
    input.remove_prefix(next + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  std::map<std::string, std::string_view> parts = {{"mimetype", "application/epub+zip"},
                                                   {"META-INF/container.xml", kContainer},
                                                   {"OEBPS/content.opf", kPackage},
                                                   {"OEBPS/nav.xhtml", kNav},
                                                   {"OEBPS/toc.ncx", kNcx},
                                                   {"OEBPS/one.xhtml", kOne},
                                                   {"OEBPS/two.xhtml", kTwo}};
  ReadParts(std::string_view(reinterpret_cast<const char *>(data), size), parts);
  const std::vector<uint8_t> bytes = docx_fuzz::StoredPackage(parts);
  if (bytes.empty()) return 0;
  stream.Assign(bytes.data(), bytes.size());
  reader_fuzz::RunReader<epub::EpubReader>(stream);
  return 0;
}
