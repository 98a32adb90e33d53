#include "readers/pdf/structure_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdf {
namespace {

// The walk keeps to fixed tables, so that the library's errors (a longjmp)
// never skip a C++ destructor; a tree beyond them is read in part.
constexpr int kMaxPending = 4096;
constexpr int kMaxVisits = 200000;
constexpr int kMaxFound = 20000;
constexpr int kMaxRoleHops = 8;
constexpr int kMaxCells = 20000;
constexpr int kMaxSpan = 64;  // columns or rows one cell may span
constexpr int kMaxAttributeOwners = 8;

struct Pending {
  pdf_obj *node;
  pdf_obj *page;
  int level;  // of the heading element it lies in, 0 outside any
  int table;  // the table, row and cell it lies in, -1 outside any
  int row;
  int cell;
};

struct Found {
  pdf_obj *page;
  int mcid;
  int level;
  int cell;
  int pageNumber;
};

enum class Role { kOther, kTable, kRow, kHeaderCell, kCell };

// The heading level of a standard structure type, 0 for other types.
int LevelOf(const char *type) {
  if (!type || type[0] != 'H') return 0;
  if (type[1] == '\0') return 1;
  if (type[1] >= '1' && type[1] <= '6' && type[2] == '\0') return type[1] - '0';
  return 0;
}

Role RoleOf(const char *type) {
  if (std::strcmp(type, "Table") == 0) return Role::kTable;
  if (std::strcmp(type, "TR") == 0) return Role::kRow;
  if (std::strcmp(type, "TH") == 0) return Role::kHeaderCell;
  if (std::strcmp(type, "TD") == 0) return Role::kCell;
  return Role::kOther;
}

// The standard type a structure type stands for through the role map:
// a heading's level, or a table's part.
void Classify(fz_context *ctx, pdf_obj *roleMap, pdf_obj *type, int *level, Role *role) {
  *level = 0;
  *role = Role::kOther;
  for (int hop = 0; hop < kMaxRoleHops && type; ++hop) {
    const char *name = pdf_to_name(ctx, type);
    *level = LevelOf(name);
    *role = RoleOf(name);
    if (*level || *role != Role::kOther) return;
    pdf_obj *mapped = roleMap ? pdf_dict_get(ctx, roleMap, type) : nullptr;
    if (!mapped || !pdf_is_name(ctx, mapped) || pdf_name_eq(ctx, mapped, type)) return;
    type = mapped;
  }
}

// A span attribute (ColSpan, RowSpan) of the element's table attributes:
// its /A entry, a dictionary or an array of them (revision numbers between).
int SpanOf(fz_context *ctx, pdf_obj *element, const char *key) {
  pdf_obj *attributes = pdf_dict_get(ctx, element, PDF_NAME(A));
  const int count = pdf_is_array(ctx, attributes) ? pdf_array_len(ctx, attributes) : 1;
  for (int i = 0; i < count && i < kMaxAttributeOwners; ++i) {
    pdf_obj *owner = pdf_is_array(ctx, attributes) ? pdf_array_get(ctx, attributes, i) : attributes;
    pdf_obj *value = pdf_is_dict(ctx, owner) ? pdf_dict_gets(ctx, owner, key) : nullptr;
    if (pdf_is_int(ctx, value)) return std::clamp(pdf_to_int(ctx, value), 1, kMaxSpan);
  }
  return 1;
}

}  // namespace

bool ReadStructure(fz_context *ctx, pdf_document *doc, int32_t pages, StructureMarks &marks) {
  Pending *pending = new (std::nothrow) Pending[kMaxPending];
  Found *found = new (std::nothrow) Found[kMaxFound];
  CellMark *cells = new (std::nothrow) CellMark[kMaxCells];
  if (!pending || !found || !cells) {
    delete[] pending;
    delete[] found;
    delete[] cells;
    return false;
  }
  int count = 0;
  int cellCount = 0;
  int tableCount = 0;
  int rowCount = 0;  // rows of the table being read
  bool failed = false;
  fz_var(count);
  fz_var(cellCount);
  fz_var(tableCount);
  fz_var(rowCount);
  fz_try(ctx) {
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *tree = pdf_dict_gets(ctx, root, "StructTreeRoot");
    pdf_obj *roleMap = pdf_dict_gets(ctx, tree, "RoleMap");
    int top = 0;
    if (tree) pending[top++] = Pending{pdf_dict_get(ctx, tree, PDF_NAME(K)), nullptr, 0, -1, -1, -1};
    for (int visits = 0; top > 0 && visits < kMaxVisits && count < kMaxFound; ++visits) {
      const Pending item = pending[--top];
      pdf_obj *node = item.node;
      if (pdf_is_array(ctx, node)) {
        const int length = pdf_array_len(ctx, node);
        for (int i = length - 1; i >= 0 && top < kMaxPending; --i) {
          pending[top++] =
              Pending{pdf_array_get(ctx, node, i), item.page, item.level, item.table, item.row, item.cell};
        }
      } else if (pdf_is_int(ctx, node)) {
        if ((item.level || item.cell >= 0) && item.page) {
          found[count++] = Found{item.page, pdf_to_int(ctx, node), item.level, item.cell, -1};
        }
      } else if (pdf_is_dict(ctx, node)) {
        pdf_obj *page = pdf_dict_gets(ctx, node, "Pg");
        if (!page) page = item.page;
        pdf_obj *type = pdf_dict_get(ctx, node, PDF_NAME(Type));
        const char *typeName = pdf_to_name(ctx, type);
        if (std::strcmp(typeName, "MCR") == 0) {
          pdf_obj *mcid = pdf_dict_get(ctx, node, PDF_NAME(MCID));
          if ((item.level || item.cell >= 0) && page && mcid) {
            found[count++] = Found{page, pdf_to_int(ctx, mcid), item.level, item.cell, -1};
          }
        } else if (std::strcmp(typeName, "OBJR") != 0 && top < kMaxPending) {
          int level = 0;
          Role role = Role::kOther;
          Classify(ctx, roleMap, pdf_dict_get(ctx, node, PDF_NAME(S)), &level, &role);
          Pending next{pdf_dict_get(ctx, node, PDF_NAME(K)),
                       page,
                       item.level ? item.level : level,
                       item.table,
                       item.row,
                       item.cell};
          // Tables count only outside headings and other tables' cells: a
          // table nested in a cell is read as that cell's text.
          if (role == Role::kTable && item.cell < 0 && item.table < 0) {
            next.table = tableCount++;
            rowCount = 0;
          } else if (role == Role::kRow && item.table >= 0 && item.row < 0 && item.cell < 0) {
            next.row = rowCount++;
          } else if ((role == Role::kCell || role == Role::kHeaderCell) && item.row >= 0 && item.cell < 0 &&
                     cellCount < kMaxCells) {
            next.cell = cellCount;
            cells[cellCount++] = CellMark{item.table, item.row, role == Role::kHeaderCell,
                                          SpanOf(ctx, node, "ColSpan"), SpanOf(ctx, node, "RowSpan")};
          }
          pending[top++] = next;
        }
      }
    }
    // Each heading's page object as the page's number.
    for (int i = 0; i < count; ++i) found[i].pageNumber = pdf_lookup_page_number(ctx, doc, found[i].page);
  }
  fz_catch(ctx) { failed = true; }
  if (!failed) {
    marks.headings.assign(static_cast<size_t>(pages), {});
    marks.cells.assign(static_cast<size_t>(pages), {});
    marks.cellList.assign(cells, cells + cellCount);
    for (int i = 0; i < count; ++i) {
      const int number = found[i].pageNumber;
      if (number < 0 || number >= pages || found[i].mcid < 0) continue;
      const auto page = static_cast<size_t>(number);
      if (found[i].level) {
        marks.headings[page].emplace(found[i].mcid, found[i].level);
      } else {
        marks.cells[page].emplace(found[i].mcid, found[i].cell);
      }
    }
  }
  delete[] pending;
  delete[] found;
  delete[] cells;
  return !failed;
}

}  // namespace pdf
