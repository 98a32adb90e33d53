// Small .docx packages written for a test from short XML strings.
#ifndef SECTEX_TESTS_READERS_DOCX_BUILDER_H
#define SECTEX_TESTS_READERS_DOCX_BUILDER_H

#include <map>
#include <string>

namespace docx_test {

using PartMap = std::map<std::string, std::string>;

// The namespace declarations of a main document's root element.
extern const char kNamespaces[];

// A package whose document body is body: content types, the package and
// document relationships (documentRels: Relationship elements), and any
// extra parts (which may replace the defaults).
PartMap DocumentParts(const std::string &body, const std::string &documentRels = "",
                      const PartMap &extra = {});
// A styles part holding the given w:style elements (and optional docDefaults).
std::string StylesPart(const std::string &styles, const std::string &docDefaults = "");

// A temporary file that is removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string &bytes = "");
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// Writes parts as a zip archive at path (stored or deflated).
void WriteZip(const std::string &path, const PartMap &parts, bool compress = true);
std::string ReadFile(const std::string &path);

}  // namespace docx_test

#endif
