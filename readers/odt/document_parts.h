// The small parts read at begin: meta.xml's document information, the
// manifest's encryption entries, and the root start tag of the content
// (its namespace declarations, which a note's sub-stream parses first).
#ifndef SECTEX_ODT_DOCUMENT_PARTS_H
#define SECTEX_ODT_DOCUMENT_PARTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "readers/common/document_properties.h"
#include "readers/common/xml_parser.h"

namespace odt {

// office:meta (of meta.xml, or of a flat document) as document information.
class MetaReader : public kit::XmlHandler {
 public:
  explicit MetaReader(kit::DocumentProperties &properties) : properties_(properties) {}
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view text) override;

 private:
  kit::DocumentProperties &properties_;
  bool inMeta_ = false;
  const char *current_ = nullptr;
};

// META-INF/manifest.xml: whether some entry is encrypted.
class ManifestReader : public kit::XmlHandler {
 public:
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &, int) override {}
  void Text(std::string_view) override {}
  bool encrypted() const { return encrypted_; }

 private:
  bool encrypted_ = false;
};

// Hands every event to several handlers, and notes where the root start tag
// ends.
class PrologueReader : public kit::XmlHandler {
 public:
  PrologueReader(std::vector<kit::XmlHandler *> handlers) : handlers_(std::move(handlers)) {}
  void Attach(kit::XmlParser *parser) { parser_ = parser; }
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view text) override;
  // The bytes from the part's start to the end of its root start tag.
  uint64_t prologueEnd() const { return prologueEnd_; }
  bool rootIsDocument() const { return rootIsDocument_; }

 private:
  std::vector<kit::XmlHandler *> handlers_;
  kit::XmlParser *parser_ = nullptr;
  uint64_t prologueEnd_ = 0;
  bool rootIsDocument_ = false;
};

}  // namespace odt

#endif
