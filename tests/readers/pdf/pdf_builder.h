// Small PDFs written by the tests: pages of text in the standard fonts at
// given places, link annotations, an outline and the information
// dictionary. Coordinates are points from the page's top left corner.
#ifndef SECTEX_TESTS_READERS_PDF_PDF_BUILDER_H
#define SECTEX_TESTS_READERS_PDF_PDF_BUILDER_H

#include <map>
#include <string>
#include <vector>

namespace pdf_test {

struct Text {
  float x, y;        // the baseline's start
  std::string text;  // ASCII
  float size = 11;
  bool bold = false;
  int mcid = -1;  // drawn as marked content with this id, when 0 or more
};

struct Link {
  float x0, y0, x1, y1;
  std::string uri;  // an address, or empty for a place in the document
  int page = -1;    // the place: its page from 0 and the height on it
  float y = 0;
};

struct Page {
  std::vector<Text> texts;
  std::vector<Link> links;
};

struct OutlineEntry {
  std::string title;
  int page;
  float y;
  int level = 0;  // 0 or 1: 1 nests under the last entry of level 0
};

// A structure element holding one piece of marked content, or the elements
// below it (a table's rows, a row's cells).
struct Tag {
  std::string type;  // "H1", "P", or a name the role map maps
  int page;
  int mcid;
  std::vector<Tag> kids;  // when not empty, held instead of the marked content
  int columns = 1;        // a table cell's ColSpan and RowSpan, written when not 1
  int rows = 1;
};

struct Document {
  std::vector<Page> pages;
  std::vector<OutlineEntry> outline;
  std::map<std::string, std::string> info;  // "Title" -> "..."
  std::string language;                     // the catalogue's /Lang
  std::string xmp;                          // the catalogue's /Metadata packet, when not empty
  // When set, the regular font is a TrueType font embedded as these bytes
  // (compressed with deflate).
  std::string deflatedFontFile;
  std::vector<Tag> structure;                  // a structure tree, when not empty
  std::map<std::string, std::string> roleMap;  // its role map
};

constexpr float kPageWidth = 612;
constexpr float kPageHeight = 792;

std::string BuildPdf(const Document &document);

// Lines of body text ("Line 1 of the page ...") down a page from y, one
// each pitch points, at x.
std::vector<Text> BodyLines(const std::string &prefix, int count, float x, float y, float pitch = 14);

}  // namespace pdf_test

#endif
