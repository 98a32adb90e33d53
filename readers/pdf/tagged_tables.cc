#include "readers/pdf/tagged_tables.h"

#include <algorithm>

#include "readers/common/limits.h"
#include "sectex/tokens.h"

namespace pdf {
namespace {

// A run's text is cut into pieces that fit any chunk.
constexpr size_t kRunBytes = 2048;

}  // namespace

TaggedTables::TaggedTables(const std::vector<CellMark> &cells) : cells_(cells), text_(cells.size()) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const CellMark &cell = cells[i];
    if (static_cast<size_t>(cell.table) >= tables_.size())
      tables_.resize(static_cast<size_t>(cell.table) + 1);
    std::vector<Row> &rows = tables_[static_cast<size_t>(cell.table)].rows;
    if (static_cast<size_t>(cell.row) >= rows.size()) rows.resize(static_cast<size_t>(cell.row) + 1);
    Row &row = rows[static_cast<size_t>(cell.row)];
    row.cells.push_back(static_cast<int32_t>(i));
    row.header = row.header && cell.header;
  }
}

void TaggedTables::Collect(int32_t page, const PageText &text) {
  for (const Line &line : text.lines) {
    int32_t last = -1;  // the cell this line already added to
    for (const Span &span : line.spans) {
      if (span.cell < 0 || static_cast<size_t>(span.cell) >= text_.size()) continue;
      std::string &cellText = text_[static_cast<size_t>(span.cell)];
      // Lines of one cell are joined by a space.
      if (span.cell != last && !cellText.empty() && cellText.back() != ' ') cellText += ' ';
      cellText += span.text;
      last = span.cell;
      Table &table = tables_[static_cast<size_t>(cells_[static_cast<size_t>(span.cell)].table)];
      if (table.page < 0 || (table.page == page && line.box.y0 < table.y)) {
        table.page = page;
        table.x = line.box.x0;
        table.y = line.box.y0;
      }
    }
  }
}

std::vector<std::pair<int32_t, Anchor>> TaggedTables::Anchors() const {
  std::vector<std::pair<int32_t, Anchor>> anchors;
  for (size_t i = 0; i < tables_.size(); ++i) {
    const Table &table = tables_[i];
    if (table.page < 0) continue;  // no text of it was found: its lines stay in the flow
    Anchor anchor;
    anchor.x = table.x;
    anchor.y = table.y;
    anchor.table = static_cast<int32_t>(i);
    anchors.emplace_back(table.page, std::move(anchor));
  }
  return anchors;
}

void TaggedTables::Write(int32_t number, kit::TokenQueue &queue, int32_t style) const {
  const Table &table = tables_[static_cast<size_t>(number)];
  size_t columns = 1;
  for (const Row &row : table.rows) columns = std::max(columns, row.cells.size());
  queue.Region(true);
  queue.Table(TABLE_START, static_cast<uint32_t>(columns), 0, 0);
  for (const Row &row : table.rows) {
    queue.Table(TABLE_ROW_START, 0, 0, row.header && !row.cells.empty() ? TABLE_FLAG_HEADER : 0);
    for (size_t column = 0; column < columns; ++column) {
      queue.Table(TABLE_CELL_START, 1, 1, 0);
      if (style > 0) queue.Style(STYLE_PARAGRAPH, style);
      if (column < row.cells.size()) {
        std::string_view rest = text_[static_cast<size_t>(row.cells[column])];
        while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
        while (!rest.empty()) {
          std::string_view piece = kit::Utf8Prefix(rest, kRunBytes);
          if (piece.empty()) piece = rest.substr(0, 1);
          queue.TextRun(piece);
          rest.remove_prefix(piece.size());
        }
      }
      queue.ParagraphEnd();
      queue.Table(TABLE_CELL_END, 0);
    }
    queue.Table(TABLE_ROW_END, 0);
  }
  queue.Table(TABLE_END, 0);
  queue.Region(false);
}

}  // namespace pdf
