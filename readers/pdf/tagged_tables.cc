#include "readers/pdf/tagged_tables.h"

#include <algorithm>

#include "readers/common/limits.h"
#include "sectex/tokens.h"

namespace pdf {
namespace {

// A run's text is cut into pieces that fit any chunk.
constexpr size_t kRunBytes = 2048;
// Cells written to fill short rows, at most.
constexpr size_t kMaxGridSlots = 100000;

// A cell's text as one paragraph of the style.
void WriteCellText(std::string_view text, kit::TokenQueue &queue, int32_t style) {
  if (style > 0) queue.Style(STYLE_PARAGRAPH, style);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty()) {
    std::string_view piece = kit::Utf8Prefix(text, kRunBytes);
    if (piece.empty()) piece = text.substr(0, 1);
    queue.TextRun(piece);
    text.remove_prefix(piece.size());
  }
  queue.ParagraphEnd();
}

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
  // Where each cell stands: a cell spanning rows covers its columns in the
  // rows below, which get covered cells there (rows 0) as in the other readers.
  struct Slot {
    int32_t cell;  // -1: covered, or a cell the row lacks
    uint32_t columns, rows;
  };
  struct Cover {
    size_t rowsLeft = 0;
    uint32_t columns = 1;
  };
  std::vector<std::vector<Slot>> grid;
  std::vector<Cover> covers;  // by column where a covering cell starts
  size_t columns = 1;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    std::vector<Slot> &slots = grid.emplace_back();
    size_t column = 0;
    const auto covered = [&] {
      while (column < covers.size() && covers[column].rowsLeft > 0) {
        --covers[column].rowsLeft;
        slots.push_back(Slot{-1, covers[column].columns, 0});
        column += covers[column].columns;
      }
    };
    for (const int32_t cell : table.rows[r].cells) {
      covered();
      const CellMark &mark = cells_[static_cast<size_t>(cell)];
      const auto spanColumns = static_cast<uint32_t>(mark.columns);
      const size_t spanRows = std::min(static_cast<size_t>(mark.rows), table.rows.size() - r);
      slots.push_back(Slot{cell, spanColumns, static_cast<uint32_t>(spanRows)});
      if (spanRows > 1) {
        if (covers.size() < column + spanColumns) covers.resize(column + spanColumns);
        covers[column] = Cover{spanRows - 1, spanColumns};
      }
      column += spanColumns;
    }
    while (column < covers.size()) {
      covered();
      if (column < covers.size()) {
        slots.push_back(Slot{-1, 1, 1});
        ++column;
      }
    }
    columns = std::max(columns, column);
  }
  // Short rows are filled up to the widest, unless the grid would be far
  // larger than the cells (a hostile span or a row of thousands).
  const bool fill = columns * table.rows.size() <= kMaxGridSlots;
  queue.Region(true);
  queue.Table(TABLE_START, static_cast<uint32_t>(columns), 0, 0);
  for (size_t r = 0; r < grid.size(); ++r) {
    const Row &row = table.rows[r];
    queue.Table(TABLE_ROW_START, 0, 0, row.header && !row.cells.empty() ? TABLE_FLAG_HEADER : 0);
    size_t width = 0;
    for (const Slot &slot : grid[r]) {
      width += slot.columns;
      queue.Table(TABLE_CELL_START, slot.columns, slot.rows, 0);
      if (slot.cell >= 0) WriteCellText(text_[static_cast<size_t>(slot.cell)], queue, style);
      queue.Table(TABLE_CELL_END, 0);
    }
    for (; fill && width < columns; ++width) {
      queue.Table(TABLE_CELL_START, 1, 1, 0);
      queue.Table(TABLE_CELL_END, 0);
    }
    queue.Table(TABLE_ROW_END, 0);
  }
  queue.Table(TABLE_END, 0);
  queue.Region(false);
}

}  // namespace pdf
