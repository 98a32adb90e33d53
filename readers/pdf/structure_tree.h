// The headings of a tagged PDF: the structure tree's H and H1-H6 elements
// (after its RoleMap), as the marked-content ids on each page that their
// text is drawn under.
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

// Fills marks (one map per page) from the structure tree; false when the
// library failed on it (the document is then read as untagged). Never
// throws or leaves the library's error frame.
bool ReadStructureHeadings(fz_context *ctx, pdf_document *doc, int32_t pages, HeadingMarks &marks);

}  // namespace pdf

#endif
