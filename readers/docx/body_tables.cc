// The tables of the body translator: borders, header rows and cells merged
// across rows.
#include <cstring>

#include "readers/docx/body_translator.h"
#include "readers/docx/kit.h"
#include "sectex/tokens.h"

namespace docx {
namespace {

// The bytes a table may keep queued while a merged cell waits for its row
// count; past it the cells are written unmerged.
constexpr size_t kMaxHeldTableBytes = 4 << 20;

// A border element (w:top, w:insideH, ...) that draws a line.
bool DrawsBorder(const char **attributes) {
  const char *value = FindAttribute(attributes, Ns::kW, "val");
  return value && std::strcmp(value, "nil") != 0 && std::strcmp(value, "none") != 0;
}

}  // namespace

void BodyTranslator::EnsureTableStarted() {
  if (tables_.empty() || tables_.back().started) return;
  TableState &table = tables_.back();
  table.started = true;
  // Borders as the table sets them, else as its style (or the document's
  // default table style) does; a table without either draws none.
  std::optional<bool> borders = table.borders;
  if (!borders) {
    if (const Style *style = context_.styles.Table(table.style)) borders = style->tableBorders;
  }
  queue_.Table(TABLE_START, table.columns, 0, borders.value_or(false) ? TABLE_FLAG_BORDERED : 0);
}

void BodyTranslator::EnsureRowStarted() {
  if (tables_.empty() || tables_.back().rowStarted) return;
  tables_.back().rowStarted = true;
  queue_.Table(TABLE_ROW_START, 0, 0, tables_.back().headerRow ? TABLE_FLAG_HEADER : 0);
}

void BodyTranslator::EnsureCellStarted() {
  if (cells_.empty() || cells_.back().started) return;
  CellState &cell = cells_.back();
  cell.started = true;
  if (!tables_.empty()) {
    const size_t table = tables_.size() - 1;
    const uint64_t position = queue_.Position();
    Merge *open = OpenMerge(table, cell.column);
    if (cell.merge == VerticalMerge::kContinue && open) {
      open->continued.push_back(position);
      open->lastRow = tables_.back().row;
    } else {
      if (open) EndMerge(static_cast<size_t>(open - merges_.data()));
      if (cell.merge == VerticalMerge::kRestart) {
        merges_.push_back({table, cell.column, tables_.back().row, position, {}});
        queue_.Hold(position);
      }
    }
  }
  queue_.Table(TABLE_CELL_START, cell.span, 1, cell.bordered ? TABLE_FLAG_BORDERED : 0);
}

void BodyTranslator::ReadTableProperty(std::string_view local, const char **attributes, int depth) {
  const Kind parent = frames_.back().kind;
  const char *value = FindAttribute(attributes, Ns::kW, "val");
  if (parent == Kind::kCellProperties && !cells_.empty()) {
    CellState &cell = cells_.back();
    if (local == "gridSpan") {
      const auto span = NumberValue(value);
      if (span && *span > 0 && *span < 10000) cell.span = static_cast<uint32_t>(*span);
    } else if (local == "vMerge") {
      const bool restart = value && std::strcmp(value, "restart") == 0;
      cell.merge = restart ? VerticalMerge::kRestart : VerticalMerge::kContinue;
    } else if (local == "tcBorders") {
      Push(Kind::kBorders, true);
      return;
    }
  } else if (parent == Kind::kTableProperties && !tables_.empty()) {
    if (local == "tblStyle") {
      tables_.back().style = value ? Utf8Prefix(value, kMaxNameBytes) : "";
    } else if (local == "tblBorders") {
      tables_.back().borders = false;
      Push(Kind::kBorders, false);
      return;
    }
  } else if (parent == Kind::kRowProperties && !tables_.empty()) {
    if (local == "tblHeader") {
      tables_.back().headerRow = SwitchValue(attributes);
    } else if (local == "gridBefore") {
      const auto before = NumberValue(value);
      if (before && *before > 0 && *before < 10000) tables_.back().column = static_cast<uint32_t>(*before);
    }
  }
  Skip(depth);
}

void BodyTranslator::ReadBorder(const char **attributes, bool cell) {
  if (!DrawsBorder(attributes)) return;
  if (cell && !cells_.empty()) cells_.back().bordered = true;
  if (!cell && !tables_.empty()) tables_.back().borders = true;
}

BodyTranslator::Merge *BodyTranslator::OpenMerge(size_t table, uint32_t column) {
  for (Merge &merge : merges_) {
    if (merge.table == table && merge.column == column) return &merge;
  }
  return nullptr;
}

// Ends the merges of a table: at a row's end those the row did not continue,
// at the table's end all.
void BodyTranslator::EndMerges(size_t table, bool all) {
  for (size_t i = merges_.size(); i-- > 0;) {
    const Merge &merge = merges_[i];
    if (merge.table == table && (all || merge.lastRow != tables_[table].row)) EndMerge(i);
  }
}

void BodyTranslator::EndMerge(size_t index) {
  const Merge &merge = merges_[index];
  if (uint8_t *start = queue_.At(merge.start); start && !merge.continued.empty()) {
    sx_put_u32(start + TABLE_ROWS, static_cast<uint32_t>(merge.continued.size() + 1));
    for (const uint64_t position : merge.continued) {
      if (uint8_t *continued = queue_.At(position)) sx_put_u32(continued + TABLE_ROWS, 0);
    }
  }
  merges_.erase(merges_.begin() + static_cast<std::ptrdiff_t>(index));
  if (merges_.empty()) queue_.Release();
}

// A table too big to hold: its merged cells stay apart.
void BodyTranslator::AbandonMerges() {
  merges_.clear();
  queue_.Release();
}

void BodyTranslator::LimitHeldTable() {
  if (queue_.holding() && queue_.pending() > kMaxHeldTableBytes) AbandonMerges();
}

}  // namespace docx
