// The block structure of the shared converter: paragraphs and headings,
// lists, tables and notes, kept nested whatever order the tokens come in.
#include <algorithm>

#include "converters/common/converter.h"
#include "slug/heading_slug.h"

namespace sectex::conv {
namespace {

constexpr size_t kMaxTableDepth = 16;
constexpr size_t kMaxListDepth = 9;
constexpr size_t kMaxCachedStyles = 4096;
constexpr uint32_t kMaxSpan = 1000;

int ListStart(const ListItem &item) {
  if (item.kind != LIST_ORDERED) return 1;
  if (item.number) return static_cast<int>(std::min<uint32_t>(*item.number, 1u << 30));
  int start = 0;
  size_t i = 0;
  while (i < item.label.size() && i < 6 && item.label[i] >= '0' && item.label[i] <= '9')
    start = start * 10 + (item.label[i++] - '0');
  return i ? start : 1;
}

}  // namespace

// --- paragraphs ----------------------------------------------------------------

void Converter::ParagraphEnd() {
  if (title_) {
    titleDone_ = true;
    return;
  }
  if (noteMode_ && !paragraphOpen_ && !noteOpen_) {  // the separator between notes
    lastNote_.reset();
    droppingNote_ = false;
  }
  FinishParagraph();
  pending_ = {};
  sectionStart_ = false;
  headingTarget_.clear();
  headingText_.clear();
}

const std::optional<StyleInfo> &Converter::StyleOf(int32_t number) {
  if (auto found = styles_.find(number); found != styles_.end()) return found->second;
  if (styles_.size() >= kMaxCachedStyles) styles_.clear();
  return styles_.emplace(number, requests_.Style(number)).first->second;
}

// Only the paragraph that the module took for a heading is one: the first
// paragraph of a run that starts at a heading's anchor. The module's level
// for it is the one its outline level or style gave; the section level
// that the converter asks for is 0 for a run that starts at no heading
// (untitled text before the first heading). Everything else, heading
// styles inside notes and comments included, is a body paragraph, and so
// is a paragraph whose style is never a heading.
int Converter::ResolveLevel(const std::optional<StyleInfo> &style) {
  if (!sectionStart_ || title_ || noteMode_ || (style && style->level < 0)) return 0;
  return std::clamp(requests_.SectionLevel(), 0, 6);
}

// The level the paragraph being read takes when it ends.
int Converter::PendingLevel() {
  if (!sectionStart_) return 0;
  return ResolveLevel(pending_.style > 0 ? StyleOf(pending_.style) : std::nullopt);
}

// A heading's id: the host's answer (its own stable proposal, or the
// bookmark), else the target id of a bookmark in it, else the heading id of
// its text (slug/heading_slug.h), unique among the ids given so far.
std::string Converter::HeadingId() {
  if (auto id = requests_.HeadingId(headingTarget_)) {
    if (*id != headingTarget_) targetIds_.Reserve(*id);
    return *id;
  }
  if (!headingTarget_.empty()) return headingTarget_;
  std::string title;  // UTF-8, whatever the output's charset
  encoding_.Document(title, headingText_, Escape::kNone);
  return targetIds_.Distinct(slug::HeadingId(title));
}

// Writes the body so far; on the first part the paragraph's form is decided.
void Converter::FlushBody(bool last) {
  if (!paragraphEmitted_) {
    paragraph_ = {};
    const std::optional<StyleInfo> *style = pending_.style > 0 ? &StyleOf(pending_.style) : nullptr;
    if (style && *style) paragraph_.style = (*style)->name;
    paragraph_.level = ResolveLevel(style ? *style : std::nullopt);
    paragraph_.align = pending_.align;
    paragraph_.rightToLeft = pending_.rightToLeft;
    if (paragraph_.level > 0) paragraph_.id = HeadingId();
    if (pending_.item && paragraph_.level == 0) {
      PlaceInList(*pending_.item);
      lists_.back().itemIndent = pending_.indent;
      paragraph_.item = pending_.item;
    } else if (auto continued =
                   pending_.item || paragraph_.level ? std::nullopt : ContinuedLevel(pending_.indent)) {
      paragraph_.continuesItem = *continued;
    } else {
      CloseLists();
      if (pending_.item) paragraph_.label = pending_.item->label;
    }
  }
  EmitParagraph(paragraph_, !paragraphEmitted_, last);
  paragraphEmitted_ = true;
  body_.clear();
  Flush();
}

void Converter::FinishParagraph(bool keepProperties) {
  if (!paragraphOpen_) return;
  CloseMath();
  EndLink();
  CloseAllInline();
  // A paragraph of blanks alone is left out, like an empty one.
  if (paragraphEmitted_ || (!body_.empty() && paragraphShown_)) FlushBody(true);
  body_.clear();
  paragraphOpen_ = paragraphEmitted_ = paragraphShown_ = false;
  if (keepProperties) {
    pending_.item.reset();
  } else {
    pending_ = {};
  }
}

// --- lists, tables, notes --------------------------------------------------------

void Converter::PlaceInList(const ListItem &item) {
  // An item may go one level deeper than the list it follows, no further.
  size_t level = std::min({static_cast<size_t>(item.level), lists_.size(), kMaxListDepth - 1});
  while (lists_.size() > level + 1) {
    CloseItem();
    CloseList(lists_.back());
    lists_.pop_back();
  }
  if (lists_.size() == level + 1) {
    CloseItem();
    if (lists_.back().kind != item.kind || lists_.back().id != item.list ||
        lists_.back().format != item.format) {
      CloseList(lists_.back());
      lists_.pop_back();
    }
  }
  if (lists_.size() == level) {
    lists_.push_back(List{item.kind, item.list, ListStart(item), item.format});
    OpenList(lists_.back());
  }
  OpenItem(item);
}

// An indented paragraph without a number goes on with the deepest open item
// it is indented at least as far as; the lists inside that item end. None:
// the paragraph is no part of the lists.
std::optional<int> Converter::ContinuedLevel(uint32_t indent) {
  if (indent == 0) return std::nullopt;
  size_t level = lists_.size();
  while (level > 0 && lists_[level - 1].itemIndent > indent) --level;
  if (level == 0) return std::nullopt;
  while (lists_.size() > level) {
    CloseItem();
    CloseList(lists_.back());
    lists_.pop_back();
  }
  return static_cast<int>(level) - 1;
}

void Converter::CloseLists() {
  while (!lists_.empty()) {
    CloseItem();
    CloseList(lists_.back());
    lists_.pop_back();
  }
}

void Converter::CloseTableLevel() {
  FinishParagraph();
  CloseLists();
  Table &table = tables_.back();
  if (table.cell) CloseCell();
  if (table.row) CloseRow();
  CloseTable();
  tables_.pop_back();
}

void Converter::CloseTables() {
  while (!tables_.empty()) CloseTableLevel();
  ignoredTables_ = 0;
}

void Converter::CloseBlocks() {
  FinishParagraph();
  CloseLists();
  CloseTables();
}

void Converter::EnsureNote() {
  if (!noteMode_ || noteOpen_) return;
  if (lastNote_) {
    note_ = *lastNote_;
    note_.continued = true;
  } else {
    note_ = Note{RunNoteKind().value_or(NoteKind::kFootnote), std::nullopt, false};
  }
  OpenNote(note_);
  noteOpen_ = true;
  lastNote_ = note_;
}

void Converter::CloseNoteElement() {
  if (!noteOpen_) return;
  CloseBlocks();
  CloseNote(note_);
  noteOpen_ = false;
  Flush();
}

void Converter::EnsureCell() {
  if (tables_.empty() || tables_.back().cell) return;
  OpenCellOf({});
}

void Converter::OpenCellOf(const CellStart &cell) {
  Table &table = tables_.back();
  if (!table.row) OpenRow(false), table.row = true;
  CellStart shown = cell;
  shown.header = table.headerRow;
  OpenCell(shown);
  table.cell = true;
}

int32_t Converter::OnTable(const TokenView &token) {
  auto subtype = token.U8(TABLE_SUBTYPE);
  auto value = token.U32(TABLE_VALUE);
  if (!subtype || !value) return -1;
  // The long form adds the rows a cell spans and the flags; a short token
  // is an unmerged cell, an ordinary row and a table with borders.
  const bool longForm = token.length() >= TABLE_LONG_LENGTH;
  const uint32_t rows = longForm ? *token.U32(TABLE_ROWS) : 1;
  const uint8_t flags = longForm                  ? *token.U8(TABLE_FLAGS)
                        : *subtype == TABLE_START ? uint8_t{TABLE_FLAG_BORDERED}
                                                  : 0;
  if (title_) return token.length();
  EnsureNote();
  FinishParagraph();
  switch (*subtype) {
    case TABLE_START:
      if (tables_.size() >= kMaxTableDepth) {
        ++ignoredTables_;
        break;
      }
      CloseLists();
      if (!tables_.empty() && !tables_.back().cell) OpenCellOf({});  // a table needs a cell to sit in
      OpenTable({std::min(*value, kMaxSpan), (flags & TABLE_FLAG_BORDERED) != 0});
      tables_.push_back({});
      break;
    case TABLE_ROW_START: {
      if (tables_.empty()) break;
      CloseLists();
      Table &table = tables_.back();
      if (table.cell) CloseCell(), table.cell = false;
      if (table.row) CloseRow();
      // Only the rows a table starts with are its header.
      table.headerRow = (flags & TABLE_FLAG_HEADER) && !table.bodyStarted;
      if (!table.headerRow) table.bodyStarted = true;
      OpenRow(table.headerRow);
      table.row = true;
      break;
    }
    case TABLE_CELL_START: {
      if (tables_.empty()) break;
      CloseLists();
      if (tables_.back().cell) CloseCell(), tables_.back().cell = false;
      const uint32_t span = std::clamp<uint32_t>(*value, 1, kMaxSpan);
      if (rows == 0) {
        if (!tables_.back().row) OpenRow(false), tables_.back().row = true;
        CoveredCell(span);
        skippingCell_ = true;
        break;
      }
      OpenCellOf({span, std::min(rows, kMaxSpan), (flags & TABLE_FLAG_BORDERED) != 0, false});
      break;
    }
    case TABLE_CELL_END:
      if (tables_.empty() || !tables_.back().cell) break;
      CloseLists();
      CloseCell();
      tables_.back().cell = false;
      break;
    case TABLE_ROW_END:
      if (tables_.empty() || !tables_.back().row) break;
      CloseLists();
      if (tables_.back().cell) CloseCell(), tables_.back().cell = false;
      CloseRow();
      tables_.back().row = false;
      break;
    case TABLE_END:
      if (ignoredTables_) {
        --ignoredTables_;
      } else if (!tables_.empty()) {
        CloseTableLevel();
      }
      break;
    default:
      break;
  }
  Flush();
  return token.length();
}

}  // namespace sectex::conv
