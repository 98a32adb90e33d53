// The book's own table of contents: the entries of the EPUB 3 navigation
// document's toc nav, or of the EPUB 2 NCX's navMap, in reading order.
#ifndef SECTEX_EPUB_TABLE_OF_CONTENTS_H
#define SECTEX_EPUB_TABLE_OF_CONTENTS_H

#include <string>
#include <string_view>
#include <vector>

#include "readers/common/xml_parser.h"

namespace epub {

struct TocEntry {
  int depth = 0;     // 0 for the top entries
  std::string text;  // whitespace collapsed
  std::string href;  // as written, relative to the file that lists it
};

// The entries of the navigation document's toc nav (an XHTML file, parsed
// as HTML); none when it has no such nav.
std::vector<TocEntry> ReadNavDocument(std::string_view html);

// The navMap of an NCX file.
class NcxReader : public kit::XmlHandler {
 public:
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view text) override;
  std::vector<TocEntry> &entries() { return entries_; }

 private:
  std::vector<TocEntry> entries_;
  std::vector<size_t> open_;  // the entries of the navPoints being read
  bool inMap_ = false;
  bool inLabel_ = false;
  bool inText_ = false;
};

// Text with every run of white space one space, and none at either end.
void AppendCollapsed(std::string &out, std::string_view text);
void TrimEnd(std::string &text);

}  // namespace epub

#endif
