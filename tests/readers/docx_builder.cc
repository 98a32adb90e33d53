// Writing test packages with libzip.
#include "tests/readers/docx_builder.h"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace docx_test {

const char kNamespaces[] =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";

// Builds the parts in memory only; WriteZip turns them into a package. The body and the
// relationships are inserted as they are, so callers must pass well-formed XML with any escaping
// already done.
PartMap DocumentParts(const std::string &body, const std::string &documentRels, const PartMap &extra) {
  PartMap parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
      "Target=\"docProps/core.xml\"/>"
      "</Relationships>";
  // The std::string starts the concatenation, since a literal and a char array can't be joined
  // with +.
  parts["word/document.xml"] = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") +
                               kNamespaces + "><w:body>" + body + "</w:body></w:document>";
  parts["word/_rels/document.xml.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      documentRels + "</Relationships>";
  // Runs last and assigns rather than inserts, so an extra part with a default's name replaces it.
  for (const auto &[name, content] : extra) parts[name] = content;
  return parts;
}

// The defaults are written ahead of the styles, although they are the second parameter, because
// w:docDefaults comes first in the schema's order.
std::string StylesPart(const std::string &styles, const std::string &docDefaults) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         docDefaults + styles + "</w:styles>";
}

TempFile::TempFile(const std::string &bytes) {
  const char *dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/docx-test-XXXXXX";
  // mkstemp creates the file and overwrites the six X's in place with a unique suffix, so it needs
  // the string's writable buffer, and pattern holds the real name afterwards.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // A short write counts as a failure too. Empty bytes skip the write and leave an empty file,
  // ready for WriteZip to fill.
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    throw std::runtime_error("write failed");
  }
  ::close(fd);
  path_ = pattern;
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

void WriteZip(const std::string &path, const PartMap &parts, bool compress) {
  int error = 0;
  // ZIP_TRUNCATE discards what is at the path, so the empty file that a TempFile leaves there
  // isn't read as an archive.
  zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed");
  for (const auto &[name, content] : parts) {
    // The final 0 leaves ownership of the buffer with the caller. libzip reads it only in
    // zip_close, so the strings in parts must stay alive and unchanged until then; the loop
    // therefore binds references, not copies.
    zip_source_t *source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
      // The archive takes over the source only when zip_file_add succeeds, so after a failure it
      // must be freed here.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("zip_file_add failed");
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // This is where the archive is actually written. A failed zip_close leaves the handle open, so
  // it has to be discarded before throwing.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed");
  }
}

// Binary mode keeps the bytes exactly as stored. A file that can't be opened yields an empty
// string, not an exception.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace docx_test
