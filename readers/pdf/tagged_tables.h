// The tables a tagged PDF's structure tree marks (Table, TR, TH, TD): their
// rows and cells in the tree's order, each cell's text gathered from the
// pages it is drawn on, so a row that goes on over a page break stays one
// row. No grid is guessed from the text's positions.
#ifndef SECTEX_PDF_TAGGED_TABLES_H
#define SECTEX_PDF_TAGGED_TABLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "readers/common/token_queue.h"
#include "readers/pdf/layout.h"
#include "readers/pdf/page_text.h"
#include "readers/pdf/structure_tree.h"

namespace pdf {

class TaggedTables {
 public:
  explicit TaggedTables(const std::vector<CellMark> &cells);
  bool empty() const { return tables_.empty(); }
  // Adds the text the page draws in cells, in the page's order.
  void Collect(int32_t page, const PageText &text);
  // Where each table with text starts: its first line's place.
  std::vector<std::pair<int32_t, Anchor>> Anchors() const;
  // The table as table tokens, a paragraph of the style to each cell.
  void Write(int32_t table, kit::TokenQueue &queue, int32_t style) const;

 private:
  struct Row {
    std::vector<int32_t> cells;
    bool header = true;  // every cell a header cell
  };
  struct Table {
    std::vector<Row> rows;
    int32_t page = -1;  // where its first text is
    float x = 0, y = 0;
  };
  std::vector<Table> tables_;
  std::vector<CellMark> cells_;
  std::vector<std::string> text_;  // by cell
};

}  // namespace pdf

#endif
