// What the walk needs to know of a page before it starts: the ids that
// links lead to, the notes and their references, each table's grid, and
// how many elements there are (for the reads' progress).
#ifndef SECTEX_HTML_PAGE_INDEX_H
#define SECTEX_HTML_PAGE_INDEX_H

#include <gumbo.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace html {

// The notes of one stream, numbered from 1 per kind (0 footnotes, 1
// endnotes); the documents of a book share one.
struct NoteList {
  std::vector<const GumboNode *> bodies[2];  // [kind][id - 1]
  std::vector<std::string> labels[2];        // what the reference showed, "" for none
};

struct NoteReference {
  int kind = 0;
  int32_t id = 0;
};

struct CellPlan {
  uint32_t span = 1;
  uint32_t rows = 1;
  std::vector<uint32_t> coveredBefore;  // spans of the covered cells before this one
};

struct RowPlan {
  bool header = false;
  std::vector<uint32_t> coveredAfter;  // spans of the covered cells after the last cell
};

class PageIndex {
 public:
  // Indexes the tree under root; new notes are appended to notes.
  PageIndex(const GumboNode *root, NoteList &notes);

  // Whether an element's id (or a's name) is the target of a link here.
  bool Linked(const std::string &id) const { return linkedIds_.count(id) != 0; }
  // The note a reference element stands for, or null.
  const NoteReference *ReferenceAt(const GumboNode *node) const;
  bool IsNoteBody(const GumboNode *node) const { return noteBodies_.count(node) != 0; }
  // Whether an a's href leads back to a note's reference (a note's back link).
  bool IsBackLink(const GumboNode *node) const;
  // The columns of a table (0: it has no cells), its rows and its cells.
  uint32_t ColumnsOf(const GumboNode *table) const;
  const RowPlan *RowAt(const GumboNode *row) const;
  const CellPlan *CellAt(const GumboNode *cell) const;
  uint64_t elements() const { return elements_; }

 private:
  void Visit(const GumboNode *node);
  void FindNotes(NoteList &notes);
  void PlanTable(const GumboNode *table);

  std::unordered_map<std::string, const GumboNode *> ids_;
  std::unordered_set<std::string> linkedIds_;
  std::vector<const GumboNode *> anchors_;  // a elements with a #fragment href, in order
  std::vector<const GumboNode *> tables_;
  std::unordered_map<const GumboNode *, NoteReference> references_;
  std::unordered_set<std::string> referenceIds_;
  std::unordered_set<const GumboNode *> noteBodies_;
  std::unordered_map<const GumboNode *, uint32_t> columns_;
  std::unordered_map<const GumboNode *, RowPlan> rows_;
  std::unordered_map<const GumboNode *, CellPlan> cells_;
  uint64_t elements_ = 0;
};

// The fragment of an href that names a place in the same page ("#x" -> "x"), else "".
std::string SamePageFragment(const char *href);

}  // namespace html

#endif
