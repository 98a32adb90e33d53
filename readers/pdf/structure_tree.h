// What a tagged PDF's structure tree says about its text: the H and H1-H6
// elements and the tables (Table, TR, TH, TD, after its RoleMap), as the
// marked-content ids on each page that their text is drawn under.
#ifndef SECTEX_PDF_STRUCTURE_TREE_H
#define SECTEX_PDF_STRUCTURE_TREE_H

#include <cstdint>
#include <map>
#include <vector>

struct fz_context;
struct pdf_document;

namespace pdf {

// Per page from 0: marked-content id -> heading level 1 to 6.
using HeadingMarks = std::vector<std::map<int32_t, int>>;

// A table cell of the tree, in the tree's (reading) order.
struct CellMark {
  int32_t table = 0;  // the table's number from 0, in the tree's order
  int32_t row = 0;    // the row's number from 0 within its table
  bool header = false;
  int32_t columns = 1;  // the columns and rows it spans (its table attributes)
  int32_t rows = 1;
};

struct StructureMarks {
  HeadingMarks headings;
  std::vector<std::map<int32_t, int32_t>> cells;  // per page: marked-content id -> cell
  std::vector<CellMark> cellList;                 // by cell
};

// Fills marks (one map per page) from the structure tree; false when the
// library failed on it (the document is then read as untagged). Never
// throws or leaves the library's error frame.
bool ReadStructure(fz_context *ctx, pdf_document *doc, int32_t pages, StructureMarks &marks);

}  // namespace pdf

#endif
