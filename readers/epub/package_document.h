// The parts that describe the book: META-INF/container.xml (where the
// package document is), the package document (metadata, manifest, spine)
// and META-INF/encryption.xml (which files are encrypted, and how).
#ifndef SECTEX_EPUB_PACKAGE_DOCUMENT_H
#define SECTEX_EPUB_PACKAGE_DOCUMENT_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "readers/common/document_properties.h"
#include "readers/common/xml_parser.h"

namespace epub {

// container.xml: the full path of the first rootfile (the package document).
class ContainerReader : public kit::XmlHandler {
 public:
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &, int) override {}
  void Text(std::string_view) override {}
  const std::string &rootfile() const { return rootfile_; }

 private:
  std::string rootfile_;
  bool found_ = false;
};

struct ManifestItem {
  std::string href;  // as written, relative to the package document
  std::string mediaType;
  std::string properties;  // space-separated ("nav", "svg", ...)
};

struct SpineRef {
  std::string idref;
  bool linear = true;
};

struct PackageDocument {
  std::map<std::string, ManifestItem, std::less<>> manifest;  // by id
  std::vector<SpineRef> spine;
  std::string ncxId;          // the spine's toc attribute (EPUB 2)
  bool prepaginated = false;  // rendition:layout of the whole book
};

// The package document: metadata into properties, manifest and spine into book.
class PackageReader : public kit::XmlHandler {
 public:
  PackageReader(PackageDocument &book, kit::DocumentProperties &properties)
      : book_(book), properties_(properties) {}
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view text) override;

 private:
  PackageDocument &book_;
  kit::DocumentProperties &properties_;
  bool inMetadata_ = false;
  const char *current_ = nullptr;  // the property the text goes to
  bool layoutMeta_ = false;
  std::string layout_;
  std::set<std::string, std::less<>> seen_;  // properties set once, by their first element
};

// encryption.xml: the package paths of the encrypted files (CipherReference
// URIs) that are not fonts obfuscated with one of the two font algorithms.
class EncryptionReader : public kit::XmlHandler {
 public:
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view) override {}
  const std::set<std::string> &encrypted() const { return encrypted_; }

 private:
  bool obfuscation_ = false;
  std::vector<std::string> references_;  // of the current EncryptedData
  std::set<std::string> encrypted_;
};

}  // namespace epub

#endif
