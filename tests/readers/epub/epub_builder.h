// Small EPUB books written for a test: a package document under OEBPS/,
// its chapters, and a navigation document or an NCX.
#ifndef SECTEX_TESTS_READERS_EPUB_EPUB_BUILDER_H
#define SECTEX_TESTS_READERS_EPUB_EPUB_BUILDER_H

#include <string>
#include <vector>

#include "tests/readers/docx_builder.h"

namespace epub_test {

using docx_test::PartMap;

struct Chapter {
  std::string file;          // under OEBPS/
  std::string body;          // the content of body
  std::string itemref = "";  // extra attributes of its itemref (linear="no")
};

struct EpubBook {
  std::vector<Chapter> chapters;
  std::string nav;  // the toc nav's ol content; empty: no navigation document
  bool navInSpine = false;
  std::string ncx;       // the NCX's navMap content; empty: no NCX
  std::string metadata;  // elements of the package document's metadata
  std::string manifest;  // more manifest items
  std::string spine;     // more itemrefs, after the chapters'
  PartMap extra;         // more parts, or replacements
};

// An XHTML content document with body.
std::string Xhtml(const std::string &body);
// The book's parts and its bytes (a zip archive).
PartMap BookParts(const EpubBook &book);
std::string BookBytes(const EpubBook &book);
std::string ZipBytes(const PartMap &parts);

}  // namespace epub_test

#endif
