/*
 * Gathers a paragraph's inline text in body() and turns it into wrapped lines in out(), which
 * inline calls never touch themselves. EmitParagraph has two routes: inside a table the text is
 * stored in the open cell, elsewhere it is wrapped and written at once. Tables are held back
 * because a column's width depends on the cells of later rows too. The innermost open table is on
 * top of tables_, and closing it either renders its lines into the enclosing cell or writes them
 * out. Table, row and cell calls must nest, since each works on the last element added.
 */
#include "converters/plain/plain_converter.h"

#include <algorithm>

#include "converters/common/notes.h"
#include "converters/common/text.h"

namespace sectex::conv {
namespace {

constexpr size_t kWidth = 78;
constexpr size_t kMaxColumn = 40;
// A table holding more than this is written in pieces of rows.
constexpr size_t kTableBytesLimit = 1 << 20;

// The first line carries first and the others get hanging blanks, so a hanging equal to the
// display width of first lines them up. With "3. " and 3, words wrap at 78 - 3 = 75 columns. A
// lead of 68 bytes or more would leave too little room, so the text then gets a fixed 10 columns
// and may run past kWidth.
std::vector<std::string> Indented(std::string_view text, const std::string &first, size_t hanging) {
  size_t width = kWidth > first.size() + 10 ? kWidth - std::max(DisplayWidth(first), hanging) : 10;
  std::vector<std::string> lines = WrapWords(text, width);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0)
      lines[i].insert(0, first);
    else
      lines[i].insert(0, hanging, ' ');
  }
  return lines;
}

// Text that is already wider comes back uncut; only missing columns are filled.
std::string Padded(const std::string &text, size_t width) {
  size_t have = DisplayWidth(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

}  // namespace

// Drops what an earlier run left open, so that a half-filled table cannot swallow the paragraphs
// of the new run.
void PlainConverter::RunStarted(bool) {
  listDepth_ = 0;
  tables_.clear();
  notePrefix_.clear();
}

void PlainConverter::Text(std::string_view text) { body() += text; }

void PlainConverter::OpenInline(const Inline &) {}

void PlainConverter::CloseInline(const Inline &) {}

// A forced break becomes a blank, because the paragraph is wrapped afresh when it is written.
void PlainConverter::LineBreak() { body() += ' '; }

void PlainConverter::Tab() { body() += ' '; }

void PlainConverter::NoteReference(NoteKind kind, int32_t id, bool) {
  body() += '[';
  encoding().Utf8(body(), LabelOf(kind, id), Escape::kNone);
  body() += ']';
}

void PlainConverter::Target(const std::string &) {}

void PlainConverter::Image(const ImageToken &image, const PlacedImage &placed) {
  size_t slash = image.name.find_last_of("/\\");
  // The alternative text wins; without it the last part of the path is shown. "media/a.png" gives
  // "a.png", and a name without a slash is kept whole.
  std::string name =
      image.alt.empty() ? image.name.substr(slash == std::string::npos ? 0 : slash + 1) : image.alt;
  std::string &out = body();
  out += "[image: ";
  encoding().Utf8(out, name, Escape::kNone);
  if (!placed.reference.empty()) out += " <" + placed.reference + ">";
  out += ']';
}

void PlainConverter::LinkEnded(const Link &link, std::string_view text) {
  if (link.address.kind != Address::Kind::kWeb) return;
  std::string shown(text);
  const std::string &href = link.address.href;
  if (shown == href || "mailto:" + shown == href || "http://" + shown == href) return;
  body() += " <";
  encoding().Utf8(body(), href, Escape::kNone);
  body() += '>';
}

// Null means that no cell is open. The tests go from the table inwards because back() on an empty
// vector is undefined. The pointer must not be kept across a new cell, row or table, which may
// move the cell.
PlainConverter::Cell *PlainConverter::CurrentCell() {
  if (tables_.empty() || tables_.back().rows.empty() || tables_.back().rows.back().empty()) return nullptr;
  return &tables_.back().rows.back().back();
}

void PlainConverter::WriteLines(const std::vector<std::string> &lines) {
  for (const std::string &line : lines) {
    const size_t end = line.find_last_not_of(' ');  // trailing blanks are dropped
    // A line of nothing but blanks has no such position and becomes an empty line.
    out().append(line, 0, end == std::string::npos ? 0 : end + 1);
    out() += '\n';
  }
}

// A long paragraph comes in parts, and body() holds just the part at hand. Labels and prefixes
// belong to the part with first set, the closing blank line to the one with last set.
void PlainConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  std::string text = body();
  auto prefixed = [&](const std::string &label) {
    std::string converted;
    encoding().Utf8(converted, label, Escape::kNone);
    return converted + " " + text;
  };
  if (first && !paragraph.label.empty()) text = prefixed(paragraph.label);
  if (Cell *cell = CurrentCell()) {
    if (paragraph.item && first) text = prefixed(paragraph.item->label);
    // A later part extends the cell's last paragraph; the test for empty keeps back() off an empty
    // vector. Both vectors must grow together, as RenderTable reads them with the same index.
    if (first || cell->paragraphs.empty()) {
      cell->paragraphs.push_back(text);
      cell->preformatted.push_back(false);
    } else {
      cell->paragraphs.back() += text;
    }
    tables_.back().bytes += text.size();
    return;
  }
  std::vector<std::string> lines;
  if (paragraph.item) {
    // Each level indents by two columns. Level 1 with the label "3." leads with two blanks, the
    // label and one more blank, 5 columns in all; wrapped lines and later parts get 5 blanks
    // instead.
    std::string indent(2 * static_cast<size_t>(paragraph.item->level), ' ');
    std::string label;
    encoding().Utf8(label, paragraph.item->label.empty() ? "-" : paragraph.item->label, Escape::kNone);
    std::string lead =
        first ? indent + label + " " : std::string(indent.size() + DisplayWidth(label) + 1, ' ');
    lines = Indented(text, lead, DisplayWidth(lead));
  } else if (paragraph.continuesItem >= 0) {
    const std::string lead(2 * static_cast<size_t>(paragraph.continuesItem + 1), ' ');
    lines = Indented(text, lead, lead.size());
  } else if (paragraph.level >= 3) {
    lines = Indented(text, first ? std::string(static_cast<size_t>(paragraph.level), '#') + " " : "", 0);
  } else if (first && !notePrefix_.empty()) {
    lines = Indented(text, notePrefix_, DisplayWidth(notePrefix_));
    // Used up here, so that the note's further paragraphs start at the margin.
    notePrefix_.clear();
  } else {
    lines = Indented(text, "", 0);
  }
  WriteLines(lines);
  if (paragraph.level == 1 || paragraph.level == 2) {
    // The rule below the heading is as wide as its widest wrapped line, and one character long
    // when the heading is empty.
    size_t width = 0;
    for (const std::string &line : lines) width = std::max(width, DisplayWidth(line));
    out() += std::string(std::max<size_t>(width, 1), paragraph.level == 1 ? '=' : '-') + '\n';
  }
  if (last && !paragraph.item && paragraph.continuesItem < 0) out() += '\n';
}

void PlainConverter::OpenList(const List &) { ++listDepth_; }

void PlainConverter::CloseList(const List &) {
  // Items of a list and of the lists nested in it follow each other without
  // blank lines; the whole list is one block.
  if (--listDepth_ == 0) out() += '\n';
}

void PlainConverter::OpenItem(const ListItem &) {}

void PlainConverter::CloseItem() {}

void PlainConverter::Break(uint8_t kind) {
  if (CurrentCell()) return;
  out() += kind == BREAK_PAGE ? "\f\n\n" : "* * *\n\n";
}

void PlainConverter::OpenTable(const TableStart &) { tables_.emplace_back(); }

void PlainConverter::OpenRow(bool) {
  if (!tables_.empty()) tables_.back().rows.emplace_back();
}

void PlainConverter::CloseRow() {
  // Only the outermost table may be written early, since a nested one has to end up in its cell.
  // The table stays open without rows, and the next piece works out its own column widths.
  if (tables_.size() == 1 && tables_.back().bytes > kTableBytesLimit) FlushTable(tables_.back());
}

void PlainConverter::OpenCell(const CellStart &start) {
  if (tables_.empty() || tables_.back().rows.empty()) return;
  Cell cell;
  cell.span = start.span;
  tables_.back().rows.back().push_back(std::move(cell));
}

// The merged cell shows its text once, in its first row; below it stays blank.
void PlainConverter::CoveredCell(uint32_t span) { OpenCell({span, 1, false, false}); }

void PlainConverter::Ruby(RubyPart part) {
  // The reading follows its base in parentheses, so the base itself needs no mark.
  if (part != RubyPart::kBase) body() += part == RubyPart::kText ? " (" : ")";
}

void PlainConverter::CommentBy(std::string_view author, std::string_view date) {
  std::string &out = body();
  encoding().Utf8(out, author, Escape::kNone);
  if (!author.empty() && !date.empty()) out += ", ";
  encoding().Utf8(out, date, Escape::kNone);
  out += ": ";
}

void PlainConverter::CloseCell() {}

void PlainConverter::CloseTable() {
  if (tables_.empty()) return;
  Table table = std::move(tables_.back());
  // The table must leave the stack first; otherwise CurrentCell would find a cell of this table
  // and not the one around it.
  tables_.pop_back();
  if (Cell *cell = CurrentCell()) {
    for (std::string &line : RenderTable(table)) {
      tables_.back().bytes += line.size();
      cell->paragraphs.push_back(std::move(line));
      cell->preformatted.push_back(true);
    }
    return;
  }
  FlushTable(table);
}

void PlainConverter::FlushTable(Table &table) {
  // Nothing may be left after an early flush, and then no stray blank line is written.
  if (!table.rows.empty()) {
    WriteLines(RenderTable(table));
    out() += '\n';
  }
  table.rows.clear();
  table.bytes = 0;
}

// Columns as wide as their widest cell (up to kMaxColumn, where text wraps),
// cells separated by " | ". A cell spanning columns gets their widths and
// the separators between them.
std::vector<std::string> PlainConverter::RenderTable(const Table &table) const {
  size_t columns = 0;
  for (const Row &row : table.rows) {
    size_t used = 0;
    for (const Cell &cell : row) used += cell.span;
    columns = std::max(columns, used);
  }
  columns = std::min<size_t>(columns, 1000);
  std::vector<size_t> widths(columns, 1);
  for (const Row &row : table.rows) {
    size_t column = 0;
    for (const Cell &cell : row) {
      // Cells that start beyond the column limit are left out, here and in the second pass.
      if (column >= columns) break;
      size_t natural = 0;
      for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
        size_t width = DisplayWidth(cell.paragraphs[i]);
        natural = std::max(natural, cell.preformatted[i] ? width : std::min(width, kMaxColumn));
      }
      size_t last = std::min(column + cell.span, columns) - 1;
      size_t spanned = 3 * (last - column);
      for (size_t c = column; c <= last; ++c) spanned += widths[c];
      // A cell that needs more room widens just its last column. Spanning two columns of width 1
      // it has 1 + 3 + 1 = 5; for 12 columns of text the last one grows by 7 to 8, and 1 + 3 + 8 =
      // 12.
      if (natural > spanned) widths[last] += natural - spanned;
      column += cell.span;
    }
  }
  std::vector<std::string> lines;
  for (const Row &row : table.rows) {
    std::vector<std::vector<std::string>> cells;
    std::vector<size_t> cellWidths;
    size_t column = 0;
    for (const Cell &cell : row) {
      if (column >= columns) break;
      size_t last = std::min(column + cell.span, columns) - 1;
      size_t width = 3 * (last - column);
      for (size_t c = column; c <= last; ++c) width += widths[c];
      std::vector<std::string> cellLines;
      for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
        // Widths only grew in the first pass, so a nested table's line has at least its full width
        // here.
        auto part = CutLines(cell.paragraphs[i], width);
        cellLines.insert(cellLines.end(), part.begin(), part.end());
      }
      cells.push_back(std::move(cellLines));
      cellWidths.push_back(width);
      column += cell.span;
    }
    for (; column < columns; ++column) {  // a short row still shows its empty cells
      cells.emplace_back();
      cellWidths.push_back(widths[column]);
    }
    // Starts at 1 so that a row of empty cells still takes up a line.
    size_t height = 1;
    for (const auto &cell : cells) height = std::max(height, cell.size());
    for (size_t line = 0; line < height; ++line) {
      std::string text;
      for (size_t c = 0; c < cells.size(); ++c) {
        if (c) text += " | ";
        text += Padded(line < cells[c].size() ? cells[c][line] : "", cellWidths[c]);
      }
      lines.push_back(std::move(text));
    }
  }
  return lines;
}

void PlainConverter::OpenNote(const Note &note) {
  notePrefix_.clear();
  // The label stands where the note began, so a continued note does not repeat it.
  if (!note.id || note.continued) return;
  notePrefix_ = "[";
  encoding().Utf8(notePrefix_, LabelOf(note.kind, *note.id), Escape::kNone);
  notePrefix_ += "] ";
}

void PlainConverter::CloseNote(const Note &) { notePrefix_.clear(); }

}  // namespace sectex::conv
