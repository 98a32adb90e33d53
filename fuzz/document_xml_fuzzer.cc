// libFuzzer target: the input is word/document.xml alone, packed with fixed
// styles, numbering and footnotes into a stored zip, then read by the DOCX
// reader. Seeds: fuzz/corpus/document_xml.
#include <zip.h>

#include <cstdio>
#include <vector>

#include "fuzz/docx_fuzz_driver.h"

namespace {

const char kContentTypes[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></"
    "Types>";
const char kRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
    "Target=\"numbering.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" "
    "Target=\"footnotes.xml\"/>"
    "<Relationship Id=\"rId4\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rId5\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"http://example.com/\" TargetMode=\"External\"/></Relationships>";
const char kStyles[] =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
    "w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"0\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:rPr><w:b/></w:rPr>"
    "</w:style></w:styles>";
const char kNumbering[] =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperRoman\"/>"
    "<w:lvlText w:val=\"%1.%2\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt "
    "w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
const char kFootnotes[] =
    "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:footnote w:id=\"1\"><w:p><w:r><w:t>note</w:t></w:r></w:p></w:footnote></w:footnotes>";

void Add(zip_t *archive, const char *name, const void *data, size_t size) {
  zip_source_t *source = zip_source_buffer(archive, data, size, 0);
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    return;
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
}

// The package's bytes, built in memory (libzip cannot write to a memory file's path).
std::vector<uint8_t> Package(const uint8_t *data, size_t size) {
  std::vector<uint8_t> bytes;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return bytes;
  zip_source_keep(buffer);
  zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive) {
    Add(archive, "[Content_Types].xml", kContentTypes, sizeof(kContentTypes) - 1);
    Add(archive, "word/_rels/document.xml.rels", kRels, sizeof(kRels) - 1);
    Add(archive, "word/styles.xml", kStyles, sizeof(kStyles) - 1);
    Add(archive, "word/numbering.xml", kNumbering, sizeof(kNumbering) - 1);
    Add(archive, "word/footnotes.xml", kFootnotes, sizeof(kFootnotes) - 1);
    Add(archive, "word/document.xml", data, size);
    if (zip_close(archive) != 0) zip_discard(archive);
  }
  if (zip_source_open(buffer) == 0) {
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t length = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (length > 0) {
      bytes.resize(static_cast<size_t>(length));
      if (zip_source_read(buffer, bytes.data(), bytes.size()) != length) bytes.clear();
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static docx_fuzz::MemoryStream stream;
  const std::vector<uint8_t> bytes = Package(data, size);
  if (bytes.empty()) return 0;
  stream.Assign(bytes.data(), bytes.size());
  docx_fuzz::RunReader(stream);
  return 0;
}
