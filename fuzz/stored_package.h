// Shared by the DOCX fuzz targets that write their own packages: a package
// of fixed default parts, any of which the fuzz input may replace, built in
// memory with every part stored (not deflated), so that mutations reach the
// XML instead of breaking a checksum.
#ifndef SECTEX_FUZZ_STORED_PACKAGE_H
#define SECTEX_FUZZ_STORED_PACKAGE_H

#include <zip.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace docx_fuzz {

inline constexpr char kContentTypes[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></"
    "Types>";
// The ids are what document.xml uses to reach other parts. DefaultParts supplies the targets of
// rId1 to rId3; the image, endnotes and comments targets exist only when the caller adds those
// parts.
inline constexpr char kRels[] =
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
    "Target=\"http://example.com/\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rId6\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes\" "
    "Target=\"endnotes.xml\"/>"
    "<Relationship Id=\"rId7\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
    "Target=\"comments.xml\"/></Relationships>";
// Heading1 exercises inheritance and numbering together: it is based on Normal, and its numId 1
// leads through the num element in kNumbering to abstractNum 0.
inline constexpr char kStyles[] =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
    "w:val=\"Normal\"/>"
    "<w:pPr><w:outlineLvl w:val=\"0\"/><w:numPr><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:rPr><w:b/></w:rPr>"
    "</w:style></w:styles>";
// The first level's text also names the second level's counter (%2), and the second level has a
// format but no text of its own, so both cases are met by default.
inline constexpr char kNumbering[] =
    "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperRoman\"/>"
    "<w:lvlText w:val=\"%1.%2\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt "
    "w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
// Holds one note, so a reference in document.xml must use id 1 to find it.
inline constexpr char kFootnotes[] =
    "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:footnote w:id=\"1\"><w:p><w:r><w:t>note</w:t></w:r></w:p></w:footnote></w:footnotes>";

inline void Add(zip_t *archive, const char *name, const void *data, size_t size) {
  // The final 0 leaves ownership of the data with the caller: libzip only borrows it and reads it
  // at zip_close, so the bytes must stay alive and unchanged until then.
  zip_source_t *source = zip_source_buffer(archive, data, size, 0);
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
  if (index < 0) {
    // The archive takes over the source only when the add succeeds; after a failure it is still
    // ours to free.
    zip_source_free(source);
    return;
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
}

// The package's bytes, built in memory (libzip cannot write to a memory file's path).
// The default parts by name; document.xml is empty.
inline std::map<std::string, std::string_view> DefaultParts() {
  // The views point at constants with static storage, so the map may outlive this call. A caller
  // that replaces an entry must keep its own bytes alive until StoredPackage returns.
  return {{"[Content_Types].xml", kContentTypes}, {"word/_rels/document.xml.rels", kRels},
          {"word/styles.xml", kStyles},           {"word/numbering.xml", kNumbering},
          {"word/footnotes.xml", kFootnotes},     {"word/document.xml", ""}};
}

// Writes the parts into a growable libzip buffer, then reads that buffer back into a vector. A
// failure to create the buffer or to read it in full gives an empty vector.
inline std::vector<uint8_t> StoredPackage(const std::map<std::string, std::string_view> &parts) {
  std::vector<uint8_t> bytes;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer) return bytes;
  // The archive owns one reference and drops it on close or discard. This extra one keeps the
  // buffer readable afterwards.
  zip_source_keep(buffer);
  zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive) {
    for (const auto &[name, data] : parts) Add(archive, name.c_str(), data.data(), data.size());
    // A failed zip_close leaves the archive open, so it has to be discarded to release it.
    if (zip_close(archive) != 0) zip_discard(archive);
  }
  // The parts are written out by zip_close, so reading can only start here.
  if (zip_source_open(buffer) == 0) {
    // Seeking to the end and asking for the position gives the length; the second seek rewinds for
    // the read.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t length = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (length > 0) {
      bytes.resize(static_cast<size_t>(length));
      if (zip_source_read(buffer, bytes.data(), bytes.size()) != length) bytes.clear();
    }
    zip_source_close(buffer);
  }
  // Gives up the reference kept above, and with it the buffer.
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

}  // namespace docx_fuzz

#endif
