// From a page's positioned lines to paragraphs in reading order: running
// headers, footers and page numbers dropped, two columns read one after the
// other, lines of a paragraph joined (hyphenation undone where the next line
// goes on in lower case), list items recognised by their bullets or numbers,
// and the places that the outline and internal links lead to attached to the
// paragraph that holds them.
#ifndef SECTEX_PDF_LAYOUT_H
#define SECTEX_PDF_LAYOUT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "readers/pdf/page_text.h"
#include "sectex/tokens.h"

namespace pdf {

// Lines that repeat in the top or bottom margin of most pages.
class RunningLines {
 public:
  // Counts the margin lines of one page of the sample.
  void Learn(const PageText &page);
  bool IsRunning(const Line &line, const PageText &page) const;

 private:
  std::map<std::string, int> seen_;
  int pages_ = 0;
};

// A margin line that is only a page number ("12", "- 3 -", "Page 4 of 9", "xiv").
bool IsPageNumber(const std::string &text);

// What the outline or a link leads to, on this page.
struct Anchor {
  float x = 0, y = 0;
  uint32_t entry = 0;  // the outline entry from 1, or 0 for a link target
  std::string target;  // the link target's name
  int32_t table = -1;  // or a structure tree's table, which stands before the paragraph
};

struct ListMarker {
  bool found = false;
  uint8_t kind = LIST_BULLET;
  uint8_t format = LIST_FORMAT_BULLET;
  uint32_t number = 0;
  std::string label;
  size_t length = 0;  // bytes of the marker and the spaces after it
};
// The bullet or number that starts text, if any.
ListMarker FindListMarker(const std::string &text);

struct Paragraph {
  std::vector<Span> spans;  // the lines joined
  uint32_t entry = 0;       // the outline entry whose heading this is, 0 none
  int heading = 0;          // the structure tree's heading level, 0 none
  std::vector<std::string> targets;
  std::vector<int32_t> tables;  // the structure tree's tables written before it
  bool listItem = false;
  ListMarker marker;
  uint8_t level = 0;  // list level, from the indent
  // Whether the paragraph may go on at the top of the next page (its last
  // line is full and ends mid-sentence), and whether this one goes on from
  // the previous page (it starts in lower case, in body text).
  bool mayContinue = false;
  bool continuation = false;
  float size = 0;  // the size most of its text has
};

// The page's paragraphs in reading order. Anchors that fall below the last
// line stay in carried for the next page.
std::vector<Paragraph> LayOutPage(const PageText &page, const RunningLines &running,
                                  std::vector<Anchor> anchors, std::vector<Anchor> &carried);

// Appends the next line's spans to a paragraph: joined by a space, or by
// nothing where a word was hyphenated at the line's end.
void JoinLine(std::vector<Span> &spans, const std::vector<Span> &next);

}  // namespace pdf

#endif
