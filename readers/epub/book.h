// What Begin learns of a book: its reading order, its table of contents
// resolved to places in that order, and which files it holds encrypted.
// Every refusal of a damaged, hostile or encrypted book happens here, before
// a token is written.
#ifndef SECTEX_EPUB_BOOK_H
#define SECTEX_EPUB_BOOK_H

#include <zip.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "readers/common/document_properties.h"
#include "readers/common/package.h"

namespace epub {

struct SpineItem {
  std::string path;  // package path of the content document
  zip_uint64_t entry = 0;
};

// One entry of the outline the book's table of contents gives.
struct OutlineItem {
  uint32_t level = 0;  // 0 for the top
  std::string text;
};

struct Book {
  std::vector<SpineItem> spine;  // linear items, then those marked linear="no"
  std::vector<OutlineItem> outline;
  // Per spine item: the outline entry (numbered from 1) selected at a
  // fragment id, "" for the item's start.
  std::vector<std::map<std::string, uint32_t, std::less<>>> selects;
  // Whether the table of contents makes the sections (its entries do not
  // all land on headings one level apart from theirs); else the book's own
  // h1-h6 do, hN counting as h(N - headingShift), and no outline is sent.
  bool outlineLeads = false;
  int headingShift = 0;
  bool prepaginated = false;
  std::set<std::string> encrypted;           // files not to hand out
  std::map<std::string, size_t> spineIndex;  // package path -> spine position
  // Per spine item: the ids that links of the book lead to, and whether a
  // link leads to the item's start.
  std::vector<std::set<std::string, std::less<>>> linked;
  std::vector<bool> startLinked;
  // Ids that more than one content document defines: their targets take
  // the document's name as a prefix, so that every target name is unique.
  std::set<std::string, std::less<>> sharedIds;
};

// The name of the link target at id in spine item (at its start for "").
std::string TargetName(const Book &book, size_t item, std::string_view id);

// Reads container, package document, encryption and table of contents;
// throws ReaderError. maxPartBytes bounds one content document read whole.
Book ReadBook(const kit::Package &package, kit::DocumentProperties &properties, uint64_t maxPartBytes);

// The inflated bytes of one entry; SX_RERR_INPUT_TOO_LARGE past max.
std::string ReadWholePart(const kit::Package &package, zip_uint64_t entry, uint64_t max);

}  // namespace epub

#endif
