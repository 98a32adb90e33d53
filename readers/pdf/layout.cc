/*
 * Turns one page's positioned lines into paragraphs. LayOutPage drops blank lines, running lines
 * and table-cell spans, looks for a gutter, orders and merges the rows, and hangs the anchors on
 * them. It then walks the rows once, either starting a paragraph or joining the row to the last
 * one. The measures used in that walk (body size, line pitch, column edges) come from the page's
 * own rows, so they are taken after ordering and before the walk. RunningLines gathers counts
 * across pages and must Learn the sample before IsRunning can recognise repeated margin lines.
 */
#include "readers/pdf/layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace pdf {
namespace {

// The margins where running headers and footers sit, as parts of the page's height.
constexpr float kMarginShare = 0.12f;
// A running line stands on at least this share of the sampled pages.
constexpr float kRunningShare = 0.4f;
// A column's lines are on average at least this share of the page wide.
constexpr float kColumnShare = 0.15f;

// --- UTF-8 text helpers ---

uint32_t DecodeAt(const std::string &text, size_t at, size_t *length) {
  const auto c = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length. A stray continuation byte, or a sequence that would run past
  // the end, counts as a single byte, so nothing is read beyond the text. The position itself must
  // lie inside the text; FirstChar and LastChar test for empty first.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (at + n > text.size()) n = 1;
  // The mask keeps the lead byte's payload bits: for C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29
  // gives 0xE9.
  uint32_t code = n == 1 ? c : c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  *length = n;
  return code;
}

uint32_t FirstChar(const std::string &text) {
  size_t length = 0;
  return text.empty() ? 0 : DecodeAt(text, 0, &length);
}

// The last code point and where it starts.
uint32_t LastChar(const std::string &text, size_t *start) {
  // Empty text leaves start untouched, so callers initialise it. Otherwise the loop below steps
  // back over continuation bytes to the lead byte of the last character.
  if (text.empty()) return 0;
  size_t at = text.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  size_t length = 0;
  *start = at;
  return DecodeAt(text, at, &length);
}

bool IsLower(uint32_t c) {
  // Small letters of ASCII, Latin-1, Greek and Cyrillic; 0xF7 is the division sign inside the
  // Latin-1 range. The 0 that FirstChar gives for empty text is not lower case either.
  return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9) ||
         (c >= 0x430 && c <= 0x45F);
}

bool IsLetter(uint32_t c) {
  // Looser than IsLower: from 0xC0 up, everything but the multiplication and division signs
  // passes, whatever its script.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Hyphen-minus, soft hyphen and U+2010. Dashes are left out, so JoinLine never removes one at a
// line's end.
bool IsHyphen(uint32_t c) { return c == '-' || c == 0xAD || c == 0x2010; }

std::string SpansText(const std::vector<Span> &spans) {
  std::string text;
  for (const Span &span : spans) text += span.text;
  return text;
}

std::string LineText(const Line &line) { return SpansText(line.spans); }

std::string Trimmed(const std::string &text) {
  // Only the space character is trimmed, not tabs. Text made of spaces alone comes back empty,
  // which is how callers detect a blank line or span.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A margin line's identity across pages: its text with digits as '#', and
// whether it is at the top or the bottom.
std::string Signature(const Line &line, const PageText &page) {
  // Callers pass only lines that InMargin accepted, so a line that is not at the top is at the
  // bottom.
  std::string signature = line.box.y1 <= page.height * kMarginShare ? "t:" : "b:";
  // Digits are replaced one for one: "Chapter 3" and "Chapter 7" at the top share "t:chapter #",
  // while "Chapter 12" gives "t:chapter ##".
  for (const char c : Trimmed(LineText(line))) {
    signature +=
        (c >= '0' && c <= '9') ? '#' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return signature;
}

bool InMargin(const Line &line, const PageText &page) {
  // The whole line must lie inside a margin. As y grows downwards, on a page 800 points high the
  // top margin ends at 96 and the bottom one starts at 704. A page without a height has no
  // margins.
  return page.height > 0 &&
         (line.box.y1 <= page.height * kMarginShare || line.box.y0 >= page.height * (1 - kMarginShare));
}

bool IsRoman(const std::string &text) {
  // Tests the letters and the length, not their order, so "xviii" passes and a nine-letter text
  // does not.
  return !text.empty() && text.size() <= 8 && text.find_first_not_of("ivxlcdmIVXLCDM") == std::string::npos;
}

// --- lines into rows and columns ---

float DominantSize(const std::vector<Span> &spans) {
  std::map<int, size_t> chars;
  // Sizes are counted in half points, so 11.2 and 11.0 both fall under key 22. Each span weighs as
  // many bytes as its text has.
  for (const Span &span : spans) chars[static_cast<int>(std::lround(span.size * 2))] += span.text.size();
  int best = 0;
  size_t most = 0;
  for (const auto &[size, count] : chars) {
    // The map runs from small to large and the test is strict, so on a tie the smaller size wins.
    // Without any text the result is 0.
    if (count > most) {
      most = count;
      best = size;
    }
  }
  return static_cast<float>(best) / 2;
}

bool AllBold(const std::vector<Span> &spans) {
  // Blank spans have no say, whatever their style, and a row with no visible text is not bold.
  bool any = false;
  for (const Span &span : spans) {
    if (Trimmed(span.text).empty()) continue;
    if (!span.bold) return false;
    any = true;
  }
  return any;
}

// One line, or several merged on a baseline, on its way to a paragraph. OrderRows settles box,
// spans and column first; size, bold, heading and the anchor fields are filled afterwards, because
// MergeRows carries over only the box and the spans.
struct Row {
  Box box;
  std::vector<Span> spans;
  // 0 on a one-column page and for rows across the gutter, 1 for the left column, 2 for the right.
  int column = 0;
  int32_t block = 0;
  uint32_t entry = 0;
  std::vector<std::string> targets;
  std::vector<int32_t> tables;  // tables that stand before it
  float size = 0;
  bool bold = false;
  int heading = 0;
};

// The gutter of a two-column page: an x that most lines keep to one side
// of, with enough lines on both; 0 when the page has one column.
float FindGutter(const std::vector<Line> &lines, float width) {
  if (lines.size() < 6 || width <= 0) return 0;
  float best = 0;
  size_t bestSide = 0;
  // Tries each whole percent of the width from 35 to 65 and sorts the lines into left of it, right
  // of it and across it.
  for (int step = 35; step <= 65; ++step) {
    const float gutter = width * static_cast<float>(step) / 100;
    size_t left = 0, right = 0, across = 0;
    float leftWidth = 0, rightWidth = 0;
    for (const Line &line : lines) {
      if (line.box.x1 <= gutter) {
        ++left;
        leftWidth += line.box.width();
      } else if (line.box.x0 >= gutter) {
        ++right;
        rightWidth += line.box.width();
      } else {
        ++across;
      }
    }
    const size_t side = std::min(left, right);
    // Both sides hold lines of text, not a column of numbers beside one of words.
    const float narrowest = std::min(leftWidth / static_cast<float>(std::max<size_t>(left, 1)),
                                     rightWidth / static_cast<float>(std::max<size_t>(right, 1)));
    // Of 20 lines, at most 4 may cross and each side needs at least 4; on a 600-point page each
    // side's lines must average 90 points. The strict comparison with bestSide keeps the leftmost
    // of equally good gutters.
    if (across * 5 <= lines.size() && side * 5 >= lines.size() && side >= 3 && side > bestSide &&
        narrowest >= width * kColumnShare) {
      bestSide = side;
      best = gutter;
    }
  }
  return best;
}

// Lines of one column sharing a baseline become one row, left to right.
void MergeRows(std::vector<Row> &rows) {
  std::vector<Row> merged;
  for (Row &row : rows) {
    if (!merged.empty()) {
      Row &last = merged.back();
      const float middle = (row.box.y0 + row.box.y1) / 2;
      // The row's middle must fall within the height of the last merged row, and the two may
      // overlap sideways by no more than 1 point. Only the last merged row is compared, so the
      // parts of a baseline must arrive next to each other.
      if (last.column == row.column && middle > last.box.y0 && middle < last.box.y1 &&
          (row.box.x0 >= last.box.x1 - 1 || row.box.x1 <= last.box.x0 + 1)) {
        const bool after = row.box.x0 >= last.box.x1 - 1;
        std::vector<Span> &into = last.spans;
        // The left part is copied because tail may refer to the last row's own spans, which have
        // to stay intact until they are appended.
        std::vector<Span> joined = after ? into : row.spans;
        const std::vector<Span> &tail = after ? row.spans : into;
        if (!joined.empty() && !joined.back().text.empty() && joined.back().text.back() != ' ') {
          joined.back().text += ' ';
        }
        joined.insert(joined.end(), tail.begin(), tail.end());
        into = std::move(joined);
        last.box = Box{std::min(last.box.x0, row.box.x0), std::min(last.box.y0, row.box.y0),
                       std::max(last.box.x1, row.box.x1), std::max(last.box.y1, row.box.y1)};
        continue;
      }
    }
    merged.push_back(std::move(row));
  }
  rows = std::move(merged);
}

// One column: the library's blocks top to bottom (side by side ones left to
// right), each block's lines in their order.
void SortBlocks(std::vector<Row> &rows) {
  std::map<int32_t, Box> blocks;
  for (const Row &row : rows) {
    // Just the top and left edges are widened over the block's rows, since the sort below reads
    // nothing else.
    auto [at, added] = blocks.emplace(row.block, row.box);
    at->second.y0 = std::min(at->second.y0, row.box.y0);
    at->second.x0 = std::min(at->second.x0, row.box.x0);
  }
  std::stable_sort(rows.begin(), rows.end(), [&blocks](const Row &a, const Row &b) {
    // Rows of one block compare as equal, so the stable sort keeps their lines in the order they
    // came. The lookups below add nothing to the map, as every row's block was entered above.
    if (a.block == b.block) return false;
    const Box &first = blocks[a.block];
    const Box &second = blocks[b.block];
    if (std::fabs(first.y0 - second.y0) > 2) return first.y0 < second.y0;
    if (first.x0 != second.x0) return first.x0 < second.x0;
    return a.block < b.block;
  });
}

// Reading order: the library's order of blocks and lines, which follows the
// page's content and keeps a table's cells apart. On a two-column page the
// blocks between two that cross the gutter (a title, a figure's caption)
// are read left column first, each column top to bottom.
std::vector<Row> OrderRows(std::vector<Row> rows, float gutter) {
  if (gutter <= 0) {
    SortBlocks(rows);
    MergeRows(rows);
    return rows;
  }
  struct Block {
    Box box;
    std::vector<Row> rows;
    int column = 0;
  };
  std::vector<Block> blocks;
  // 1 is wholly left of the gutter, 2 wholly right, 0 across it.
  auto side = [gutter](const Box &box) { return box.x1 <= gutter ? 1 : box.x0 >= gutter ? 2 : 0; };
  for (Row &row : rows) {
    // A block of the library that spans both columns parts at the gutter.
    if (blocks.empty() || blocks.back().rows.back().block != row.block ||
        side(blocks.back().rows.back().box) != side(row.box)) {
      blocks.push_back(Block{row.box, {}, 0});
    }
    // Rows gathered here share one side, so the joined box lies on that same side, and
    // side(block.box) further down holds for every row in it.
    Block &block = blocks.back();
    block.box = Box{std::min(block.box.x0, row.box.x0), std::min(block.box.y0, row.box.y0),
                    std::max(block.box.x1, row.box.x1), std::max(block.box.y1, row.box.y1)};
    block.rows.push_back(std::move(row));
  }
  std::vector<Row> ordered;
  // Column blocks waiting for the next crossing block. The pointers stay valid because blocks no
  // longer grows once this is being filled.
  std::vector<Block *> band;
  // Writes out the waiting blocks, left column first. A title, left A, right B, left C and a
  // caption come out as title, A, C, B, caption, if A stands above C.
  auto flush = [&] {
    std::stable_sort(band.begin(), band.end(), [](const Block *a, const Block *b) {
      if (a->column != b->column) return a->column < b->column;
      return a->box.y0 < b->box.y0;
    });
    for (int column = 1; column <= 2; ++column) {
      std::vector<Row> columnRows;
      for (Block *block : band) {
        if (block->column != column) continue;
        for (Row &row : block->rows) {
          row.column = column;
          columnRows.push_back(std::move(row));
        }
      }
      // Merging is done per column, after the blocks are sorted, so that parts of one baseline
      // from different blocks can meet.
      MergeRows(columnRows);
      for (Row &row : columnRows) ordered.push_back(std::move(row));
    }
    band.clear();
  };
  for (Block &block : blocks) {
    block.column = side(block.box);
    if (block.column == 0) {
      // The columns above a crossing block must be written before it, or it would overtake them.
      flush();
      MergeRows(block.rows);
      for (Row &row : block.rows) ordered.push_back(std::move(row));
    } else {
      band.push_back(&block);
    }
  }
  // Blocks after the last crossing one are still waiting here and would be lost without this call.
  flush();
  return ordered;
}

// Gives each anchor the first row at or below its place (preferring the
// column it points into); one row holds one outline entry, the next entry
// at the same place goes to the next row.
void PlaceAnchors(std::vector<Row> &rows, std::vector<Anchor> anchors, std::vector<Anchor> &carried,
                  float gutter) {
  // The stable sort keeps anchors at the same height in their given order, so outline entries
  // there take successive rows in that order.
  std::stable_sort(anchors.begin(), anchors.end(),
                   [](const Anchor &a, const Anchor &b) { return a.y < b.y; });
  for (Anchor &anchor : anchors) {
    size_t chosen = rows.size();
    // The first pass respects the anchor's column; the second accepts any column and runs only if
    // the first found no row.
    for (int pass = 0; pass < 2 && chosen == rows.size(); ++pass) {
      float top = std::numeric_limits<float>::max();
      for (size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        if (row.box.y1 < anchor.y - 1) continue;
        // An x of 0 states no preference, and rows across the gutter suit either side. With the
        // gutter at 300, an anchor at x 100 passes over rows of column 2.
        if (pass == 0 && gutter > 0 && anchor.x > 0 && row.column != 0 &&
            (row.column == 1) != (anchor.x < gutter)) {
          continue;
        }
        // The highest row that qualifies wins; among equal tops, the earliest in reading order.
        if (row.box.y0 < top) {
          top = row.box.y0;
          chosen = i;
        }
      }
    }
    // Steps on in reading order, not by height, past rows that already hold an entry. Link targets
    // and tables may share a row and skip this.
    if (anchor.entry) {
      while (chosen < rows.size() && rows[chosen].entry) ++chosen;
    }
    // Reached when all rows end above the anchor, when the page has no rows, or when no free row
    // is left for an entry.
    if (chosen >= rows.size()) {
      carried.push_back(std::move(anchor));
      continue;
    }
    if (anchor.table >= 0) {
      rows[chosen].tables.push_back(anchor.table);
    } else if (anchor.entry) {
      rows[chosen].entry = anchor.entry;
    } else {
      rows[chosen].targets.push_back(std::move(anchor.target));
    }
  }
}

float TypicalPitch(const std::vector<Row> &rows, float bodySize) {
  // Distances run from bottom edge to bottom edge, as in LayOutPage's gap. Jumps between columns,
  // upward steps and gaps of three body sizes or more are left out so they can't distort the
  // result.
  std::vector<float> pitches;
  for (size_t i = 1; i < rows.size(); ++i) {
    const float pitch = rows[i].box.y1 - rows[i - 1].box.y1;
    if (rows[i].column == rows[i - 1].column && pitch > 0 && pitch < bodySize * 3 &&
        std::fabs(rows[i].size - bodySize) < 0.6f) {
      pitches.push_back(pitch);
    }
  }
  if (pitches.empty()) return bodySize * 1.2f;
  // The median resists a few wide paragraph gaps: 12, 12, 12, 18, 24 gives 12. With no usable
  // pair, the line above assumes 1.2 times the body size.
  std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
  return pitches[pitches.size() / 2];
}

bool EndsSentence(const std::vector<Span> &spans) {
  // Looks back past blank spans to the last visible byte. A closing quote or bracket after the
  // full stop therefore counts as no sentence end.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    const std::string text = Trimmed(span->text);
    if (text.empty()) continue;
    const char last = text.back();
    return last == '.' || last == '!' || last == '?' || last == ':' || last == ';';
  }
  return false;
}

void DropMarker(std::vector<Span> &spans, size_t length) {
  for (Span &span : spans) {
    const size_t lead = span.text.find_first_not_of(' ');
    if (lead == std::string::npos) {
      length -= std::min(length, span.text.size());
      span.text.clear();
      if (length == 0) break;
      continue;
    }
    const size_t cut = std::min(span.text.size(), lead + length);
    length -= cut - lead;
    span.text.erase(0, cut);
    if (length == 0) break;
  }
  while (!spans.empty() && spans.front().text.empty()) spans.erase(spans.begin());
  // If the front span holds only spaces, the search gives npos and erase empties the span.
  if (!spans.empty()) spans.front().text.erase(0, spans.front().text.find_first_not_of(' '));
}

}  // namespace

void RunningLines::Learn(const PageText &page) {
  ++pages_;
  // A signature counts once per page however often it stands there, so seen_ holds numbers of
  // pages and can be compared with pages_.
  std::map<std::string, int> once;
  for (const Line &line : page.lines) {
    if (InMargin(line, page)) once[Signature(line, page)] = 1;
  }
  for (const auto &[signature, count] : once) seen_[signature] += count;
}

bool RunningLines::IsRunning(const Line &line, const PageText &page) const {
  if (!InMargin(line, page)) return false;
  // Page numbers need no sample, so they are recognised even when nothing was learned.
  if (IsPageNumber(Trimmed(LineText(line)))) return true;
  if (pages_ < 2) return false;
  const auto found = seen_.find(Signature(line, page));
  // Of 10 sampled pages the line must stand on 4; of 3 pages the share asks for only 1.2, and the
  // minimum of 2 decides.
  return found != seen_.end() && found->second >= 2 &&
         static_cast<float>(found->second) >= kRunningShare * static_cast<float>(pages_);
}

bool IsPageNumber(const std::string &text) {
  // Spaces and decoration go first, so "- 3 -" becomes "3" and "Page 4 of 9" becomes "Page4of9".
  std::string core;
  for (const char c : text) {
    if (c != ' ' && c != '-' && c != '|' && c != '[' && c != ']' && c != '(' && c != ')') core += c;
  }
  if (core.empty()) return false;
  std::string lower;
  for (const char c : core) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // "page4of9" is cut to "4of9", then read as the digit 4, the word "of" and the total 9. The bare
  // word "page" leaves nothing and fails both tests below.
  if (lower.rfind("page", 0) == 0) lower.erase(0, 4);
  if (IsRoman(lower)) return true;
  size_t digits = 0;
  while (digits < lower.size() && std::isdigit(static_cast<unsigned char>(lower[digits]))) ++digits;
  if (digits == 0 || digits > 5) return false;
  std::string rest = lower.substr(digits);
  if (rest.empty()) return true;
  if (rest.rfind("of", 0) == 0) {
    rest.erase(0, 2);
  } else if (rest.rfind("/", 0) == 0) {
    rest.erase(0, 1);
  } else {
    return false;
  }
  return !rest.empty() && rest.size() <= 5 && rest.find_first_not_of("0123456789") == std::string::npos;
}

ListMarker FindListMarker(const std::string &text) {
  ListMarker marker;
  static const char *const kBullets[] = {"\u2022", "\u25E6", "\u25AA", "\u25CF", "\u25CB", "\u25A0",
                                         "\u25A1", "\u2023", "\u2043", "\u2219", "\u00B7", "\u2013",
                                         "-",      "*",      "\uF0B7", "\uF0A7", "\u27A2", "\u2713"};
  for (const char *bullet : kBullets) {
    const size_t n = std::strlen(bullet);
    // The space after the bullet is required, so "-5" or "*note" is no list item.
    if (text.size() > n + 1 && text.compare(0, n, bullet) == 0 && text[n] == ' ') {
      const size_t rest = text.find_first_not_of(' ', n);
      if (rest == std::string::npos) return marker;
      marker = ListMarker{true, LIST_BULLET, LIST_FORMAT_BULLET, 0, bullet, rest};
      return marker;
    }
  }
  // "1." "12)" "a)" "(b)" "iv." followed by a space and text.
  size_t at = 0;
  const bool open = !text.empty() && text[0] == '(';
  if (open) ++at;
  const size_t start = at;
  while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at])) && at - start < 6) ++at;
  // The closing sign and the space after it must both exist before they are read.
  if (at == start || at + 2 > text.size()) return marker;
  const char close = text[at];
  // A full stop closes only a number without an opening bracket: "(1)" and "1." pass, "(1."
  // doesn't. In "1.2 Scope" no space follows the first full stop, so it is no marker.
  if (!(close == ')' || (close == '.' && !open)) || text[at + 1] != ' ') return marker;
  const std::string body = text.substr(start, at - start);
  const size_t rest = text.find_first_not_of(' ', at + 1);
  if (rest == std::string::npos) return marker;
  uint8_t format = 0;
  uint32_t number = 0;
  // The three-digit limit keeps a year such as "2019." at a line's start from becoming a list
  // number, and keeps stoul within range.
  if (body.find_first_not_of("0123456789") == std::string::npos && body.size() <= 3) {
    format = LIST_FORMAT_DECIMAL;
    // A single small letter is tested before the Roman numerals, so "i." is letter 9, while "iv."
    // goes on to the Roman case.
    number = static_cast<uint32_t>(std::stoul(body));
  } else if (body.size() == 1 && std::islower(static_cast<unsigned char>(body[0]))) {
    format = LIST_FORMAT_LOWER_LETTER;
    number = static_cast<uint32_t>(body[0] - 'a' + 1);
  } else if (body.size() == 1 && std::isupper(static_cast<unsigned char>(body[0])) && close == ')') {
    // A capital needs the bracket, so an initial as in "J. Smith" starts no list.
    format = LIST_FORMAT_UPPER_LETTER;
    number = static_cast<uint32_t>(body[0] - 'A' + 1);
  } else if (body.find_first_not_of("ivxlc") == std::string::npos) {
    // The Roman value is not worked out: number stays 0 and the label carries the text.
    format = LIST_FORMAT_LOWER_ROMAN;
  } else {
    return marker;
  }
  // For "12)  text" the label is "12)" and the length 5, both spaces included.
  marker = ListMarker{true, LIST_ORDERED, format, number, text.substr(0, at + 1), rest};
  return marker;
}

void JoinLine(std::vector<Span> &spans, const std::vector<Span> &next) {
  if (next.empty()) return;
  // The paragraph's last non-space character and the next line's first.
  while (!spans.empty() && !spans.back().text.empty() && spans.back().text.back() == ' ') {
    spans.back().text.pop_back();
  }
  // If the next line's first span is blank this is 0, and a hyphen is then kept.
  const uint32_t following = FirstChar(Trimmed(next.front().text));
  bool hyphenated = false;
  if (!spans.empty()) {
    std::string &text = spans.back().text;
    size_t at = 0;
    const uint32_t last = LastChar(text, &at);
    size_t before = 0;
    // The letter is looked for in the same span as the hyphen; a hyphen alone in its span gives 0
    // and stays.
    const uint32_t letter = at > 0 ? LastChar(text.substr(0, at), &before) : 0;
    // "exam-" followed by "ple" becomes "example". A digit before the hyphen, or a capital after
    // it, keeps the hyphen and adds a space.
    if (IsHyphen(last) && IsLetter(letter) && IsLower(following)) {
      text.erase(at);
      hyphenated = true;
    } else if (!text.empty()) {
      text += ' ';
    }
  }
  for (const Span &span : next) spans.push_back(span);
  if (hyphenated) {
    // The first span just appended. Its leading spaces would otherwise split the rejoined word.
    Span &first = spans[spans.size() - next.size()];
    first.text.erase(0, first.text.find_first_not_of(' '));
  }
}

std::vector<Paragraph> LayOutPage(const PageText &page, const RunningLines &running,
                                  std::vector<Anchor> anchors, std::vector<Anchor> &carried) {
  std::vector<Line> kept;
  for (const Line &line : page.lines) {
    if (Trimmed(LineText(line)).empty() || running.IsRunning(line, page)) continue;
    // A table cell's text is the table's, written where the table stands.
    Line outside = line;
    // Only the spans go; the box remains that of the whole line, cells included.
    std::erase_if(outside.spans, [](const Span &span) { return span.cell >= 0; });
    if (Trimmed(LineText(outside)).empty()) continue;
    kept.push_back(std::move(outside));
  }
  size_t horizontal = 0;
  for (const Line &line : kept) horizontal += line.horizontal ? 1 : 0;
  // Vertical writing and rotated text keep the library's order, a
  // paragraph to each of its blocks.
  const bool upright = horizontal * 2 >= kept.size();
  const float gutter = upright ? FindGutter(kept, page.width) : 0;
  std::vector<Row> rows;
  for (Line &line : kept) {
    Row row;
    row.box = line.box;
    row.spans = std::move(line.spans);
    row.block = line.block;
    rows.push_back(std::move(row));
  }
  // Rows that skip this stay in column 0 and unmerged, and the gutter of 0 keeps PlaceAnchors from
  // choosing by column.
  if (upright) rows = OrderRows(std::move(rows), gutter);
  std::map<int, size_t> sizes;
  // Must follow OrderRows, as merging changes a row's spans. The heading is taken from the row's
  // first span with visible text.
  for (Row &row : rows) {
    row.size = DominantSize(row.spans);
    row.bold = AllBold(row.spans);
    for (const Span &span : row.spans) {
      if (span.text.find_first_not_of(' ') == std::string::npos) continue;
      row.heading = span.heading;
      break;
    }
    for (const Span &span : row.spans)
      sizes[static_cast<int>(std::lround(span.size * 2))] += span.text.size();
  }
  // Runs before the paragraph loop, because the entries and tables it sets force a new paragraph
  // there.
  PlaceAnchors(rows, std::move(anchors), carried, gutter);
  float bodySize = 10;
  size_t most = 0;
  for (const auto &[size, count] : sizes) {
    if (count > most) {
      most = count;
      bodySize = static_cast<float>(size) / 2;
    }
  }
  const float pitch = TypicalPitch(rows, bodySize);
  // Each column's left and right edge, from its rows.
  std::map<int, Box> columns;
  for (const Row &row : rows) {
    // Rows across the gutter form a column 0 of their own, so a wide title doesn't stretch the
    // edges of the two text columns.
    auto [at, added] = columns.emplace(row.column, row.box);
    at->second.x0 = std::min(at->second.x0, row.box.x0);
    at->second.x1 = std::max(at->second.x1, row.box.x1);
  }

  std::vector<Paragraph> paragraphs;
  const Row *previous = nullptr;
  float textStart = 0;  // where a list item's text begins, for its next lines
  for (Row &row : rows) {
    const Box &column = columns[row.column];
    const float indentStep = std::max(row.size, 6.0f);
    const std::string text = Trimmed(SpansText(row.spans));
    ListMarker marker;
    // Headings and text a point or more away from the body size are not searched, so a numbered
    // heading such as "1. Scope" keeps its number in its text.
    if (!row.entry && !row.heading && std::fabs(row.size - bodySize) < 1.0f) marker = FindListMarker(text);
    // These reasons hold whatever the spacing. The first row always starts a paragraph, so
    // paragraphs.back() exists wherever it is used below.
    bool start = previous == nullptr || previous->column != row.column || row.entry != 0 ||
                 !row.tables.empty() || previous->entry != 0 || marker.found ||
                 row.heading != previous->heading;
    if (!start && !upright) start = row.block != previous->block;
    if (!start && upright) {
      const float gap = row.box.y1 - previous->box.y1;
      // Row sizes are multiples of half a point, so a difference of 0.5 is tolerated and one of
      // 1.0 starts a paragraph.
      const bool sizeChanged = std::fabs(row.size - previous->size) > 0.6f || row.bold != previous->bold;
      // With a pitch of 12, a gap above 16.2 starts a paragraph; a negative gap means the text
      // jumped back up the page.
      const bool spaced = gap > pitch * 1.35f || gap < 0;
      // Only the step inwards counts: with the column at 72 and a step of 10, a row at 90 after
      // one at 72 starts a paragraph, but the next row at 90 doesn't. A list item's further lines
      // may stand as far in as its text.
      const bool indented = row.box.x0 > column.x0 + indentStep &&
                            previous->box.x0 <= column.x0 + indentStep &&
                            !(paragraphs.back().listItem && row.box.x0 <= textStart + indentStep);
      const bool shortBefore =
          previous->box.x1 < column.x1 - (column.x1 - column.x0) * 0.15f && EndsSentence(previous->spans);
      start = sizeChanged || spaced || indented || shortBefore;
    }
    if (start) {
      Paragraph paragraph;
      paragraph.entry = row.entry;
      paragraph.heading = row.heading;
      paragraph.size = row.size;
      if (marker.found) {
        paragraph.listItem = true;
        paragraph.marker = marker;
        const float indent = row.box.x0 - column.x0;
        // One level for each full 18 points of indent, so 40 points give level 2; the clamp stops
        // at 8.
        paragraph.level = static_cast<uint8_t>(std::clamp(static_cast<int>(indent / 18), 0, 8));
        DropMarker(row.spans, marker.length);
        textStart = row.box.x0 + indentStep;
      }
      paragraph.spans = std::move(row.spans);
      paragraph.targets = std::move(row.targets);
      paragraph.tables = std::move(row.tables);
      // Only the page's first paragraph can qualify, so this is worked out before the push below.
      paragraph.continuation = paragraphs.empty() && !paragraph.listItem && !paragraph.entry &&
                               paragraph.tables.empty() && !row.heading &&
                               std::fabs(row.size - bodySize) < 0.6f && IsLower(FirstChar(text));
      paragraphs.push_back(std::move(paragraph));
    } else {
      Paragraph &paragraph = paragraphs.back();
      // Only targets need carrying over: a row with an entry or tables has already started its own
      // paragraph.
      for (std::string &target : row.targets) paragraph.targets.push_back(std::move(target));
      JoinLine(paragraph.spans, row.spans);
    }
    previous = &row;
  }
  if (!paragraphs.empty() && previous) {
    Paragraph &last = paragraphs.back();
    // The last row reaches far enough when its right edge lies in the final 15% of its column:
    // from 242 on for a column between 72 and 272.
    const Box &column = columns[previous->column];
    last.mayContinue = !last.entry && !last.heading && std::fabs(last.size - bodySize) < 0.6f &&
                       !EndsSentence(previous->spans) &&
                       previous->box.x1 >= column.x1 - (column.x1 - column.x0) * 0.15f;
  }
  return paragraphs;
}

}  // namespace pdf
