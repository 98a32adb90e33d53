#include "readers/pdf/structure_tree.h"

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

struct Pending {
  pdf_obj *node;
  pdf_obj *page;
  int level;  // of the heading element it lies in, 0 outside any
};

struct Found {
  pdf_obj *page;
  int mcid;
  int level;
  int pageNumber;
};

// The heading level of a standard structure type, 0 for other types.
int LevelOf(const char *type) {
  if (!type || type[0] != 'H') return 0;
  if (type[1] == '\0') return 1;
  if (type[1] >= '1' && type[1] <= '6' && type[2] == '\0') return type[1] - '0';
  return 0;
}

int HeadingLevel(fz_context *ctx, pdf_obj *roleMap, pdf_obj *type) {
  for (int hop = 0; hop < kMaxRoleHops && type; ++hop) {
    const int level = LevelOf(pdf_to_name(ctx, type));
    if (level) return level;
    pdf_obj *mapped = roleMap ? pdf_dict_get(ctx, roleMap, type) : nullptr;
    if (!mapped || !pdf_is_name(ctx, mapped) || pdf_name_eq(ctx, mapped, type)) return 0;
    type = mapped;
  }
  return 0;
}

}  // namespace

bool ReadStructureHeadings(fz_context *ctx, pdf_document *doc, int32_t pages, HeadingMarks &marks) {
  Pending *pending = new (std::nothrow) Pending[kMaxPending];
  Found *found = new (std::nothrow) Found[kMaxFound];
  if (!pending || !found) {
    delete[] pending;
    delete[] found;
    return false;
  }
  int count = 0;
  bool failed = false;
  fz_var(count);
  fz_try(ctx) {
    pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj *tree = pdf_dict_gets(ctx, root, "StructTreeRoot");
    pdf_obj *roleMap = pdf_dict_gets(ctx, tree, "RoleMap");
    int top = 0;
    if (tree) pending[top++] = Pending{pdf_dict_get(ctx, tree, PDF_NAME(K)), nullptr, 0};
    for (int visits = 0; top > 0 && visits < kMaxVisits && count < kMaxFound; ++visits) {
      const Pending item = pending[--top];
      pdf_obj *node = item.node;
      if (pdf_is_array(ctx, node)) {
        const int length = pdf_array_len(ctx, node);
        for (int i = length - 1; i >= 0 && top < kMaxPending; --i) {
          pending[top++] = Pending{pdf_array_get(ctx, node, i), item.page, item.level};
        }
      } else if (pdf_is_int(ctx, node)) {
        if (item.level && item.page) found[count++] = Found{item.page, pdf_to_int(ctx, node), item.level, -1};
      } else if (pdf_is_dict(ctx, node)) {
        pdf_obj *page = pdf_dict_gets(ctx, node, "Pg");
        if (!page) page = item.page;
        pdf_obj *type = pdf_dict_get(ctx, node, PDF_NAME(Type));
        const char *typeName = pdf_to_name(ctx, type);
        if (std::strcmp(typeName, "MCR") == 0) {
          pdf_obj *mcid = pdf_dict_get(ctx, node, PDF_NAME(MCID));
          if (item.level && page && mcid) found[count++] = Found{page, pdf_to_int(ctx, mcid), item.level, -1};
        } else if (std::strcmp(typeName, "OBJR") != 0 && top < kMaxPending) {
          const int level =
              item.level ? item.level : HeadingLevel(ctx, roleMap, pdf_dict_get(ctx, node, PDF_NAME(S)));
          pending[top++] = Pending{pdf_dict_get(ctx, node, PDF_NAME(K)), page, level};
        }
      }
    }
    // Each heading's page object as the page's number.
    for (int i = 0; i < count; ++i) found[i].pageNumber = pdf_lookup_page_number(ctx, doc, found[i].page);
  }
  fz_catch(ctx) { failed = true; }
  if (!failed) {
    marks.assign(static_cast<size_t>(pages), {});
    for (int i = 0; i < count; ++i) {
      const int number = found[i].pageNumber;
      if (number >= 0 && number < pages && found[i].mcid >= 0) {
        marks[static_cast<size_t>(number)].emplace(found[i].mcid, found[i].level);
      }
    }
  }
  delete[] pending;
  delete[] found;
  return !failed;
}

}  // namespace pdf
