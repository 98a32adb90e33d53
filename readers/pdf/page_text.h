// The text of one page as the layout reads it: lines of styled spans with
// their boxes, in page coordinates (points, y growing downwards), and the
// places on the page that links lead to.
#ifndef SECTEX_PDF_PAGE_TEXT_H
#define SECTEX_PDF_PAGE_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace pdf {

struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// A run of characters of one font, size and link.
struct Span {
  std::string text;   // UTF-8
  uint32_t font = 0;  // the reader's number for the font's name
  float size = 0;     // points
  bool bold = false;
  bool italic = false;
  int32_t link = -1;  // the link's name id, -1 for none
  int heading = 0;    // the level of the structure tree's heading it belongs to, 0 none
  int32_t cell = -1;  // the structure tree's table cell it belongs to, -1 none
};

struct Line {
  Box box;
  std::vector<Span> spans;
  int32_t block = 0;       // the library's text block, in its order
  bool horizontal = true;  // written left to right along the page's width
};

struct PageText {
  float width = 0, height = 0;
  std::vector<Line> lines;
  bool unreadable = false;  // the library failed on the page
  bool cutShort = false;    // its time budget ran out: the rest of it is left out
};

// A place on a page that internal links or the outline lead to.
struct Destination {
  int32_t page = -1;   // from 0; -1 for none
  float x = 0, y = 0;  // the top of the destination; y 0 is the page's top
};

}  // namespace pdf

#endif
