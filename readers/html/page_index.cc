/*
 * Gathers in one walk what has to be known about a page as a whole: the elements by id, the links
 * within the page and the tables. From these it then lays out each table's grid and pairs links
 * with the notes they lead to. Visit must finish first, since a link usually stands before its
 * note and can be resolved only once the ids are complete. The lookups are keyed by node address,
 * so they hold only for the tree that was indexed, while it lives.
 */
#include "readers/html/page_index.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "readers/html/dom.h"

namespace html {
namespace {

constexpr uint32_t kMaxColumnSpan = 1000;
constexpr uint32_t kMaxRowSpan = 65534;
constexpr uint32_t kMaxColumns = 10000;
constexpr size_t kMaxLabelBytes = 67;  // what SxNoteLabel holds

// The number at the start of the attribute: "3" and "3px" give 3. A missing value, "-1" or a word
// gives 1, and a number too large for 32 bits gives max. from_chars skips no spaces itself.
uint32_t SpanOf(const GumboNode *cell, const char *attribute, uint32_t max) {
  const char *value = AttributeOf(cell, attribute);
  if (!value) return 1;
  while (*value == ' ') ++value;
  uint32_t span = 0;
  const auto [end, error] = std::from_chars(value, value + std::strlen(value), span);
  if (error == std::errc::result_out_of_range) return max;
  if (error != std::errc() || end == value) return 1;
  return std::min(span, max);  // 0 only for rowspan: to the end of the table
}

bool IsNoteRole(const GumboNode *node, std::string_view suffix) {
  return HasWord(node, "epub:type", suffix) || HasWord(node, "role", std::string("doc-").append(suffix));
}

// Inside an element whose class or id says it holds notes.
bool InNoteBlock(const GumboNode *node) {
  for (const GumboNode *at = node; at && IsElement(at); at = at->parent) {
    for (const char *attribute : {"class", "id"}) {
      for (const char *word : {"footnote", "endnote", "references", "notes", "reflist"}) {
        if (AttributeContains(at, attribute, word)) return true;
      }
    }
  }
  return false;
}

// A node contains itself here, so a link to its own id is ruled out as a note as well.
bool Contains(const GumboNode *outer, const GumboNode *inner) {
  for (const GumboNode *at = inner; at; at = at->parent) {
    if (at == outer) return true;
  }
  return false;
}

std::string LabelOf(const GumboNode *reference) {
  // Reads twice the limit, so that brackets and spaces can go before the length is judged: "[12]"
  // becomes "12". A label still over 67 bytes is dropped whole, not cut.
  std::string label = TextOf(reference, kMaxLabelBytes * 2);
  const auto strip = [](char c) { return c == '[' || c == ']' || c == ' ' || c == '(' || c == ')'; };
  while (!label.empty() && strip(label.front())) label.erase(0, 1);
  while (!label.empty() && strip(label.back())) label.pop_back();
  if (label.size() > kMaxLabelBytes) label.clear();
  return label;
}

}  // namespace

std::string SamePageFragment(const char *href) {
  if (!href || href[0] != '#' || href[1] == '\0') return {};
  return href + 1;
}

PageIndex::PageIndex(const GumboNode *root, NoteList &notes) {
  Visit(root);
  for (const GumboNode *table : tables_) PlanTable(table);
  FindNotes(notes);
}

void PageIndex::Visit(const GumboNode *root) {
  std::vector<const GumboNode *> pending{root};
  while (!pending.empty()) {
    const GumboNode *node = pending.back();
    pending.pop_back();
    if (!IsElement(node) && node->type != GUMBO_NODE_DOCUMENT) continue;
    ++elements_;
    // emplace keeps the first entry, so of duplicate ids the first element in the page's order is
    // the target; the reversed push below keeps that order.
    if (const char *id = AttributeOf(node, "id"); id && *id) ids_.emplace(id, node);
    if (TagOf(node) == GUMBO_TAG_A) {
      if (const char *name = AttributeOf(node, "name"); name && *name) ids_.emplace(name, node);
      const std::string fragment = SamePageFragment(AttributeOf(node, "href"));
      if (!fragment.empty()) {
        linkedIds_.insert(fragment);
        anchors_.push_back(node);
      }
    }
    if (TagOf(node) == GUMBO_TAG_TABLE) tables_.push_back(node);
    const GumboVector &children = ChildrenOf(node);
    for (size_t i = children.length; i > 0; --i)
      pending.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
  }
}

// A reference is a note's when the page says so (noteref roles), or when a
// superscript link leads to a list item or aside inside a block of notes.
void PageIndex::FindNotes(NoteList &notes) {
  // The anchors are in the page's order, so notes are numbered by their first reference.
  for (const GumboNode *anchor : anchors_) {
    const auto found = ids_.find(SamePageFragment(AttributeOf(anchor, "href")));
    if (found == ids_.end()) continue;
    const GumboNode *body = found->second;
    // Passes over a further link to a note already taken, which stays out of references_; a link
    // from inside the note, such as its way back; and a link that wraps its target.
    if (noteBodies_.count(body) || Contains(body, anchor) || Contains(anchor, body)) continue;
    const GumboNode *parent = anchor->parent;
    const bool superscript = parent && TagOf(parent) == GUMBO_TAG_SUP;
    const bool declared = IsNoteRole(anchor, "noteref");
    const GumboTag bodyTag = TagOf(body);
    // An aside qualifies by itself, a list item only inside a block of notes. The sup must be the
    // link's direct parent.
    const bool conventional = superscript && (bodyTag == GUMBO_TAG_LI || bodyTag == GUMBO_TAG_ASIDE) &&
                              (bodyTag == GUMBO_TAG_ASIDE || InNoteBlock(body));
    if (!declared && !conventional) continue;
    if (bodyTag == GUMBO_TAG_BODY || bodyTag == GUMBO_TAG_HTML) continue;
    const int kind = IsNoteRole(body, "endnote") ? 1 : 0;
    // A superscript that holds only the link is the reference as a whole.
    const GumboNode *reference = anchor;
    // A sup holding just the link "1" is taken whole; one that reads "[1]" around the link has a
    // different text, so the link alone stays the reference.
    if (superscript && TextOf(parent, 256) == TextOf(anchor, 256)) reference = parent;
    notes.bodies[kind].push_back(body);
    notes.labels[kind].push_back(LabelOf(anchor));
    // The size after the push makes ids start at 1, counted apart for each kind: note n has its
    // body and label at index n - 1.
    references_[reference] = NoteReference{kind, static_cast<int32_t>(notes.bodies[kind].size())};
    noteBodies_.insert(body);
    // Both ids are kept, as a note's way back may lead to the link or to the sup around it;
    // IsBackLink looks them up.
    for (const GumboNode *named : {anchor, reference}) {
      if (const char *id = AttributeOf(named, "id"); id && *id) referenceIds_.insert(id);
    }
  }
}

const NoteReference *PageIndex::ReferenceAt(const GumboNode *node) const {
  const auto found = references_.find(node);
  return found == references_.end() ? nullptr : &found->second;
}

bool PageIndex::IsBackLink(const GumboNode *node) const {
  if (HasWord(node, "role", "doc-backlink")) return true;
  const std::string fragment = SamePageFragment(AttributeOf(node, "href"));
  return !fragment.empty() && referenceIds_.count(fragment) != 0;
}

uint32_t PageIndex::ColumnsOf(const GumboNode *table) const {
  const auto found = columns_.find(table);
  return found == columns_.end() ? 0 : found->second;
}

const RowPlan *PageIndex::RowAt(const GumboNode *row) const {
  const auto found = rows_.find(row);
  return found == rows_.end() ? nullptr : &found->second;
}

const CellPlan *PageIndex::CellAt(const GumboNode *cell) const {
  const auto found = cells_.find(cell);
  return found == cells_.end() ? nullptr : &found->second;
}

// Lays the table's cells out on its grid: where a cell spans rows, the rows
// below get a covered cell in its columns.
void PageIndex::PlanTable(const GumboNode *table) {
  std::vector<std::pair<const GumboNode *, bool>> rows;  // row, inside thead
  const GumboVector &children = ChildrenOf(table);
  // Takes direct children and those of the row groups only, so the rows of a nested table stay
  // out; that table has its own entry in tables_.
  for (size_t i = 0; i < children.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children.data[i]);
    const GumboTag tag = TagOf(child);
    if (tag == GUMBO_TAG_TR) rows.emplace_back(child, false);
    if (tag != GUMBO_TAG_THEAD && tag != GUMBO_TAG_TBODY && tag != GUMBO_TAG_TFOOT) continue;
    const GumboVector &groupRows = ChildrenOf(child);
    for (size_t j = 0; j < groupRows.length; ++j) {
      const auto *row = static_cast<const GumboNode *>(groupRows.data[j]);
      if (TagOf(row) == GUMBO_TAG_TR) rows.emplace_back(row, tag == GUMBO_TAG_THEAD);
    }
  }
  // What last filled a column. start and span describe the whole cell, so each of its columns
  // tells where the cell begins and ends; active is false for a cell of one row.
  struct Cover {
    uint32_t lastRow = 0;
    uint32_t start = 0;
    uint32_t span = 0;
    bool active = false;
  };
  std::vector<Cover> covers;  // by column
  uint32_t columns = 0;
  const auto rowCount = static_cast<uint32_t>(rows.size());
  for (uint32_t r = 0; r < rowCount; ++r) {
    const GumboNode *row = rows[r].first;
    RowPlan plan;
    plan.header = rows[r].second;
    bool allHeaders = true;
    bool anyCell = false;
    uint32_t column = 0;
    std::vector<uint32_t> covered;
    // The covered cells from column on, up to the first free column.
    const auto takeCovered = [&](std::vector<uint32_t> &into) {
      // Jumps to the end of each covering cell, which lies past column, so the loop always
      // advances. A cover whose last row is above r no longer counts.
      while (column < covers.size() && covers[column].active && covers[column].lastRow >= r) {
        const Cover &cover = covers[column];
        if (cover.start == column) into.push_back(cover.span);
        column = cover.start + cover.span;
      }
    };
    const GumboVector &cells = ChildrenOf(row);
    for (size_t i = 0; i < cells.length; ++i) {
      const auto *cell = static_cast<const GumboNode *>(cells.data[i]);
      const GumboTag tag = TagOf(cell);
      if (tag != GUMBO_TAG_TD && tag != GUMBO_TAG_TH) continue;
      anyCell = true;
      allHeaders = allHeaders && tag == GUMBO_TAG_TH;
      CellPlan cellPlan;
      // Row 0 holds A with rowspan 2 and B, row 1 holds C: A covers column 0 up to row 1, so C
      // gets coveredBefore {1} and lands in column 1.
      takeCovered(cellPlan.coveredBefore);
      if (column >= kMaxColumns) continue;  // beyond any real table: left out
      // column is below kMaxColumns here, so the difference is at least 1: at column 9998 a
      // colspan of 5 becomes 2.
      cellPlan.span = std::min(SpanOf(cell, "colspan", kMaxColumnSpan), kMaxColumns - column);
      // A span of 0 would leave column in place and put the next cell on the same spot.
      if (cellPlan.span == 0) cellPlan.span = 1;
      const uint32_t rowSpan = SpanOf(cell, "rowspan", kMaxRowSpan);
      // Cut at the table's end: in row 3 of 5, a rowspan of 10 gives min(12, 4) = 4, thus 2 rows.
      // A rowspan of 0 runs to the last row.
      const uint32_t lastRow = rowSpan == 0 ? rowCount - 1 : std::min(r + rowSpan - 1, rowCount - 1);
      cellPlan.rows = lastRow - r + 1;
      if (covers.size() < column + cellPlan.span) covers.resize(column + cellPlan.span);
      for (uint32_t c = column; c < column + cellPlan.span; ++c) {
        covers[c] = Cover{lastRow, column, cellPlan.span, cellPlan.rows > 1};
      }
      column += cellPlan.span;
      cells_.emplace(cell, std::move(cellPlan));
    }
    // Covered columns to the right of the last cell have no cell to carry them, so the row does.
    takeCovered(plan.coveredAfter);
    // anyCell keeps a row without cells from passing as a header, since allHeaders starts out
    // true.
    plan.header = plan.header || (anyCell && allHeaders);
    columns = std::max(columns, column);
    rows_.emplace(row, std::move(plan));
  }
  columns_[table] = columns;
}

}  // namespace html
