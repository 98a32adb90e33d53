// WordprocessingML elements to tokens.
#include "readers/docx/body_translator.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "readers/docx/date_picture.h"
#include "readers/docx/kit.h"
#include "readers/docx/omml_render.h"
#include "readers/docx/symbol_fonts.h"
#include "sectex/tokens.h"

namespace docx {
namespace {

// The most text one run token holds beside its own fields. AppendText and EmitMath cut longer text
// to this length, so that a token never exceeds TOKEN_READ_MAX.
constexpr size_t kMaxRunText = TOKEN_READ_MAX - TEXT_RUN_TEXT;
// ShouldPause reports true from this many queued bytes on. The check comes after an event, so one
// event's tokens may carry the queue past it.
constexpr size_t kPauseBytes = 64 * 1024;
// An inch is 914400 EMU and 1440 twips, hence 635.
constexpr uint32_t kEmuPerTwip = 635;
// The attribute bits that EmitFormat compares one by one. A bit missing here would never reach the
// output as a CharAttribute token.
constexpr int32_t kAttributeBits[] = {ATTR_BOLD,        ATTR_ITALIC,    ATTR_UNDERLINE,  ATTR_STRIKE,
                                      ATTR_SUPERSCRIPT, ATTR_SUBSCRIPT, ATTR_SMALL_CAPS, ATTR_RTL};
constexpr size_t kMaxRubyTextBytes = 1024;

bool Equals(const char *value, const char *expected) { return value && std::strcmp(value, expected) == 0; }

// Elements whose content is not part of the text: deleted text, revision
// records of old properties, section and table properties, form data.
bool IsSkipped(std::string_view local) {
  // The match is on the local name alone, so callers check the namespace first. StartContent
  // handles "del", "moveFrom", a body's "sectPr" and, unless changes are accepted, "delText"
  // before it asks here; these entries serve the cases left over, such as a sectPr inside a note.
  static constexpr std::string_view kSkipped[] = {
      "del",         "moveFrom",   "sectPr",     "rPrChange",     "pPrChange",       "sectPrChange",
      "tblPrChange", "trPrChange", "tcPrChange", "tblGridChange", "numberingChange", "sdtEndPr",
      "tblPrEx",     "fldData",    "ffData",     "background",    "footnotePr",      "endnotePr",
      "customXmlPr", "smartTagPr", "delText",    "delInstrText",  "placeholder"};
  for (const auto &skipped : kSkipped) {
    if (local == skipped) return true;
  }
  return false;
}

// Turns a drawing's EMU size into twips: 914400 gives 1440. The division rounds down, so 634 gives
// 0, the same as a missing, zero or negative size. Larger values stop at INT32_MAX.
uint32_t ClampedTwips(const char *emu) {
  const auto value = NumberValue(emu);
  if (!value || *value <= 0) return 0;
  const int64_t twips = *value / kEmuPerTwip;
  return twips > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(twips);
}

// A VML length ("72pt", "1in", "2.5cm", "96px", "120") in twips.
uint32_t VmlTwips(std::string_view text) {
  // strtod needs a terminated string, while the view usually ends in the middle of a style
  // attribute.
  const std::string copy(text);
  char *end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // Written as a negation so that a NaN, which strtod accepts as input, also ends here and gives
  // 0.
  if (end == copy.c_str() || !(value > 0)) return 0;
  const std::string_view unit(end);
  // The starting assumption, which stands for "px", for a bare number and for a unit not listed
  // below: "96px" gives 1440, "120" gives 1800. A known unit then replaces it: "72pt" and "1in"
  // both give 1440.
  double twips = value * 15;  // pixels at 96 per inch
  if (unit.substr(0, 2) == "pt") twips = value * 20;
  if (unit.substr(0, 2) == "in") twips = value * 1440;
  if (unit.substr(0, 2) == "cm") twips = value * 1440 / 2.54;
  if (unit.substr(0, 2) == "mm") twips = value * 144 / 2.54;
  if (unit.substr(0, 2) == "pc") twips = value * 240;
  // Tested before rounding, because converting a larger or infinite value to an integer would not
  // be defined.
  if (twips >= INT32_MAX) return INT32_MAX;
  return static_cast<uint32_t>(std::lround(twips));
}

// Picks width and height out of a CSS-like list: "position:absolute;width:72pt;height:36pt" sets
// 1440 and 720. A key that is absent leaves its argument untouched, and of a repeated key the last
// one counts.
void ReadVmlStyle(const char *style, uint32_t &width, uint32_t &height) {
  std::string_view rest = style ? style : "";
  while (!rest.empty()) {
    // Without a further semicolon, find returns npos and the item runs to the end. The same bound
    // on the next removal keeps it from going past the text after the last item.
    const size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view item = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t colon = item.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = item.substr(0, colon);
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    const std::string_view value = item.substr(colon + 1);
    if (key == "width") width = VmlTwips(value);
    if (key == "height") height = VmlTwips(value);
  }
}

}  // namespace

// A note often begins by repeating the custom mark of its reference. The mark is looked up once,
// here, so it must already be recorded in noteLabels when the translator for the note is made;
// WithoutRepeatedMark then uses it up.
BodyTranslator::BodyTranslator(const StreamContext &context, TokenQueue &queue, Scope scope, int32_t noteId)
    : context_(context), queue_(queue), scope_(scope), noteId_(noteId) {
  if (scope == Scope::kFootnote || scope == Scope::kEndnote) {
    const NoteKind kind = scope == Scope::kFootnote ? NoteKind::kFootnote : NoteKind::kEndnote;
    markToSkip_ = context_.noteLabels.CustomMarkOf(kind, noteId).value_or(std::string());
  }
}

bool BodyTranslator::ShouldPause() {
  // Comes before the size is measured: a table that has outgrown its limit gives up its merges and
  // releases the queue first.
  LimitHeldTable();
  return queue_.pending() >= kPauseBytes;
}

// Routes a start tag by state: inside a skipped element it is ignored, inside an equation it goes
// to math_, inside the body or note to StartContent. Until then only depth 2, the children of the
// root, matters. Skipped elements and those of an equation have no frame, which EndElement relies
// on.
void BodyTranslator::StartElement(const XmlName &name, const char **attributes, int depth) {
  if (skipDepth_) return;
  if (math_.active()) {
    math_.Start(name, attributes, depth);
    return;
  }
  if (active_) {
    StartContent(name, attributes, depth);
    return;
  }
  if (depth != 2) return;
  if (scope_ == Scope::kBody) {
    if (name.Is(Ns::kW, "body")) {
      active_ = true;
    } else {
      // Other children of the root, such as the page background, are not content.
      Skip(depth);
    }
    return;
  }
  // For a note or comment the element at depth 2 is the content itself, whatever its name. Its
  // field token goes out before any text.
  active_ = true;
  switch (scope_) {
    case Scope::kFootnote:
      queue_.NoteField(FIELD_NOTE1, noteId_);
      break;
    case Scope::kEndnote:
      queue_.NoteField(FIELD_NOTE2, noteId_);
      break;
    default: {
      queue_.ReferenceField(FIELD_REF6, static_cast<uint32_t>(noteId_));
      // The author and date token is written when at least one of the two is present and not
      // empty; the other one then goes out as an empty string.
      const char *author = FindAttribute(attributes, Ns::kW, "author");
      const char *date = FindAttribute(attributes, Ns::kW, "date");
      if ((author && *author) || (date && *date))
        queue_.CommentBy(Utf8Prefix(author ? author : "", kMaxNameBytes),
                         Utf8Prefix(date ? date : "", kMaxNameBytes));
      break;
    }
  }
}

// Mirrors StartElement, testing the states in the same order. A skipped element's end must not pop
// a frame, since its start pushed none.
void BodyTranslator::EndElement(const XmlName &, int depth) {
  if (skipDepth_) {
    if (depth == skipDepth_) skipDepth_ = 0;
    return;
  }
  if (!active_) return;
  if (math_.active()) {
    // End reports when the element that began the equation closes; the tokens are written then,
    // from the whole tree.
    if (math_.End(depth)) EmitMath();
    return;
  }
  // The body or note itself has no frame, so its end is recognised by depth. A note or comment
  // also stops the parser, so what follows it in the input is not read.
  if (depth == 2) {
    Finish();
    active_ = false;
    if (scope_ != Scope::kBody && parser_) parser_->Stop();
    return;
  }
  // The frame is taken off before EndFrame runs, so code called from there sees the parent on top
  // of the stack.
  const Frame frame = frames_.back();
  frames_.pop_back();
  EndFrame(frame);
}

// Decides by the parent frame first and by the element's name second. Each path must end in
// exactly one Push, one Skip or the start of an equation; otherwise EndElement would pop the wrong
// frame. Property parents come first, because their children share names with content elements:
// w:del is a property of a paragraph mark but also a wrapper of runs.
void BodyTranslator::StartContent(const XmlName &name, const char **attributes, int depth) {
  const Kind parent = frames_.empty() ? Kind::kTransparent : frames_.back().kind;
  if (parent == Kind::kRunProperties) {
    // Records of former properties, such as w:rPrChange, hold a complete old set that would
    // otherwise be mixed into the current one.
    if (name.ns == Ns::kW && name.local.size() > 6 && name.local.substr(name.local.size() - 6) == "Change") {
      Skip(depth);
      return;
    }
    if (!runs_.empty()) ReadRunProperty(name, attributes, context_.fonts, runs_.back().direct);
    // A leaf's children are skipped, so nested elements are not read as further run properties.
    Push(Kind::kLeaf);
    return;
  }
  // The body's last sectPr sits directly under w:body, which has no frame, so its parent counts as
  // transparent. Outside the body scope sectPr falls through to the skipped names.
  if (parent == Kind::kSectionProperties || parent == Kind::kNoteProperties ||
      (name.Is(Ns::kW, "sectPr") && scope_ == Scope::kBody &&
       (parent == Kind::kParagraphProperties || parent == Kind::kTransparent))) {
    StartSectionProperty(name, attributes, depth, parent);
    return;
  }
  if (parent == Kind::kParagraphProperties) {
    StartParagraphProperty(name, attributes, depth);
    return;
  }
  if (parent == Kind::kCellProperties || parent == Kind::kTableProperties || parent == Kind::kRowProperties) {
    if (name.ns == Ns::kW) {
      ReadTableProperty(name.local, attributes, depth);
    } else {
      Skip(depth);
    }
    return;
  }
  if (parent == Kind::kBorders) {
    // The frame's flag says whose borders these are: true for the cell, false for the table.
    if (name.ns == Ns::kW) ReadBorder(attributes, frames_.back().flag);
    Skip(depth);
    return;
  }
  if (parent == Kind::kControlProperties) {
    // w14:checkbox and its w14:checked: a check box showing its state.
    if (name.local == "checkbox" && !controls_.empty()) {
      controls_.back().checkbox = true;
      // Pushed under the same kind, so that the checked element inside arrives in this same
      // branch.
      Push(Kind::kControlProperties);
      return;
    }
    if (name.local == "checked" && !controls_.empty()) {
      const char *value = nullptr;
      // The attribute is in a namespace that Ns has no name for, so FindAttribute cannot ask for
      // it. The array holds name and value in turn and ends with a null. Without the attribute the
      // box counts as unchecked.
      for (const char **a = attributes; *a; a += 2) {
        if (SplitName(a[0]).local == "val") value = a[1];
      }
      controls_.back().checked = Equals(value, "1") || Equals(value, "true");
    }
    Skip(depth);
    return;
  }
  // The run properties inside w:pPr describe the paragraph mark. Its del and ins are only noted
  // here; EndFrame decides from them whether the paragraph runs on into the next.
  if (parent == Kind::kMarkProperties) {
    if (name.Is(Ns::kW, "del") && !paragraphs_.empty()) paragraphs_.back().markDeleted = true;
    if (name.Is(Ns::kW, "ins") && !paragraphs_.empty()) paragraphs_.back().markInserted = true;
    Skip(depth);
    return;
  }
  // The cell's start token carries span, merge and borders, so it waits until the first child that
  // is not w:tcPr. Properties read after that would no longer reach it.
  if (parent == Kind::kCell && !name.Is(Ns::kW, "tcPr")) EnsureCellStarted();
  if (parent == Kind::kLeaf || parent == Kind::kText || parent == Kind::kInstruction) {
    Skip(depth);
    return;
  }
  if (name.ns == Ns::kW) {
    const int32_t track = context_.settings.trackChanges;
    const bool insertion = name.local == "ins" || name.local == "moveTo";
    const bool deletion = name.local == "del" || name.local == "moveFrom";
    // Comes before IsSkipped, which would drop deletions under each setting. Accepting drops
    // deleted content, rejecting drops inserted content, SX_TRACK_ALL marks both, and what remains
    // passes through as ordinary content.
    if (insertion || deletion) {
      if ((insertion && track == SX_TRACK_REJECT) || (deletion && track == SX_TRACK_ACCEPT)) {
        Skip(depth);
      } else if (track == SX_TRACK_ALL) {
        StartTracked(deletion);
      } else {
        Push(Kind::kTransparent);
      }
      return;
    }
    // Deleted text has element names of its own. Unless changes are accepted it is read like w:t
    // and w:instrText; when they are, IsSkipped below removes it.
    if (track != SX_TRACK_ACCEPT && EnclosingKind() == Kind::kRun &&
        (name.local == "delText" || name.local == "delInstrText")) {
      Push(name.local == "delText" ? Kind::kText : Kind::kInstruction);
      return;
    }
    if (IsSkipped(name.local)) {
      Skip(depth);
      return;
    }
    // Asks for the enclosing kind and not the direct parent, so that a w:drawing inside
    // mc:AlternateContent within a run is still taken as a child of that run.
    if (EnclosingKind() == Kind::kRun) {
      StartRunChild(name.local, attributes);
      return;
    }
    StartWordElement(name.local, attributes, parent);
    return;
  }
  StartOther(name, attributes, depth);
}

// The innermost frame that is not transparent: alternatives inside a run
// hold run content.
BodyTranslator::Kind BodyTranslator::EnclosingKind() const {
  // With the frames run, alternate, transparent from the outside in, the answer is the run. Kinds
  // such as a picture or text box stop the search, so content inside them does not count as the
  // run's.
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    if (frame->kind != Kind::kTransparent && frame->kind != Kind::kAlternate) return frame->kind;
  }
  return Kind::kTransparent;
}

// Handles Word elements outside a run. Elements whose tokens depend on later properties only get a
// state object here; the Ensure methods write their start tokens when the first content arrives,
// or EndFrame does when there is none.
void BodyTranslator::StartWordElement(std::string_view local, const char **attributes, Kind parent) {
  if (local == "r") {
    runs_.emplace_back();
    Push(Kind::kRun);
  } else if (local == "p") {
    // Text still pending belongs before this paragraph, as when a joined paragraph precedes it.
    FlushText();
    joining_ = false;  // this paragraph takes up the one whose end was left out
    paragraphs_.emplace_back();
    Push(Kind::kParagraph);
  } else if (local == "pPr" && parent == Kind::kParagraph) {
    Push(Kind::kParagraphProperties);
  } else if (local == "bookmarkStart") {
    AddBookmark(attributes);
    Push(Kind::kLeaf);
  } else if (local == "hyperlink") {
    OpenHyperlink(attributes);
  } else if (local == "fldSimple") {
    const char *instruction = FindAttribute(attributes, Ns::kW, "instr");
    // A simple field has its whole instruction in the attribute, so BeginField moves it straight
    // on to its result, and its children are shown as that result.
    BeginField(true,
               instruction ? std::string(Utf8Prefix(instruction, kMaxInstructionBytes)) : std::string());
    Push(Kind::kSimpleField);
  } else if (local == "tbl") {
    // A paragraph waiting to be joined cannot run on into a table, so it gets its end now. Only
    // then may the region and table begin.
    EndJoinedParagraph();
    FlushText();
    EnterRegion();
    tables_.emplace_back();
    Push(Kind::kTable);
  } else if (local == "tblGrid") {
    Push(Kind::kTableGrid);
  } else if (local == "gridCol" && parent == Kind::kTableGrid) {
    // Columns count only until the start token is out, since that token carries the number.
    if (!tables_.empty() && !tables_.back().started) ++tables_.back().columns;
    Push(Kind::kLeaf);
  } else if (local == "tblPr" && parent == Kind::kTable) {
    Push(Kind::kTableProperties);
  } else if (local == "tr") {
    // The first row means that the table's properties and grid have been read, so the table can
    // start.
    EnsureTableStarted();
    if (!tables_.empty()) {
      TableState &table = tables_.back();
      // Header state and column are reset per row; the row's start token waits for the first cell,
      // so that w:trPr can still set the header flag and the leading gap.
      table.rowStarted = table.headerRow = false;
      table.column = 0;
    }
    Push(Kind::kRow);
  } else if (local == "trPr" && parent == Kind::kRow) {
    Push(Kind::kRowProperties);
  } else if (local == "tc") {
    EnsureRowStarted();
    cells_.emplace_back();
    // The column is a place in the grid, not a cell count: after a first cell spanning 2, the next
    // cell is at column 2. Vertical merges are matched by this number.
    if (!tables_.empty()) cells_.back().column = tables_.back().column;
    Push(Kind::kCell);
  } else if (local == "tcPr" && parent == Kind::kCell) {
    Push(Kind::kCellProperties);
  } else if (local == "rt" && parent == Kind::kRuby) {
    // While this is above zero AppendText collects into rubyText_, because the ruby text comes
    // ahead of its base in the input but follows it in the tokens.
    ++rubyTextDepth_;
    Push(Kind::kRubyText);
  } else if (local == "rubyBase" && parent == Kind::kRuby) {
    // Inside hidden field content no ruby opens, and rubyBase_ stays false so that EndFrame writes
    // no closing token either.
    if (!Suppressed()) {
      EnsureParagraphStarted();
      FlushText();
      queue_.Inline(INLINE_RUBY);
      rubyBase_ = true;
    }
    Push(Kind::kRubyBase);
  } else if (local == "sdt") {
    controls_.emplace_back();
    Push(Kind::kContentControl);
  } else if (local == "sdtPr") {
    Push(parent == Kind::kContentControl ? Kind::kControlProperties : Kind::kLeaf);
  } else if (local == "sdtContent" && parent == Kind::kContentControl && !controls_.empty() &&
             controls_.back().checkbox && !paragraphs_.empty()) {
    // The box's glyph as its state says, whatever the content was left showing.
    AppendText(controls_.back().checked ? "\xE2\x98\x92" : "\xE2\x98\x90");
    // As a leaf it skips its content, so the stored glyph does not appear beside the one just
    // written.
    Push(Kind::kLeaf);
  } else if (local == "rubyPr") {
    Push(Kind::kLeaf);
  } else if (local == "txbxContent") {
    // A text box sits inside an open run and paragraph. Their text so far must go out before the
    // region starts; EndFrame makes both write their formatting again afterwards.
    EndJoinedParagraph();
    FlushText();
    EnterRegion();
    Push(Kind::kTextBox);
  } else {
    // Unknown wrappers let their content through, so text inside them is not lost.
    Push(Kind::kTransparent);
  }
}

void BodyTranslator::StartRunChild(std::string_view local, const char **attributes) {
  if (local == "rPr") {
    Push(Kind::kRunProperties);
    return;
  }
  if (local == "t") {
    Push(Kind::kText);
    return;
  }
  if (local == "instrText") {
    Push(Kind::kInstruction);
    return;
  }
  if (local == "fldChar") {
    const char *type = FindAttribute(attributes, Ns::kW, "fldCharType");
    // The three parts of a complex field may lie in different runs and paragraphs. The field
    // therefore lives in fields_ and not on the frame stack, and this element itself is just a
    // leaf.
    if (Equals(type, "begin")) BeginField(false, {});
    if (Equals(type, "separate")) SeparateField();
    if (Equals(type, "end")) EndField();
    Push(Kind::kLeaf);
    return;
  }
  if (local == "drawing") {
    // Size, alternative text and pictures arrive as separate descendants, so they are gathered
    // here and written when the drawing ends.
    drawings_.emplace_back();
    Push(Kind::kDrawing);
    return;
  }
  if (local == "pict" || local == "object") {
    // The frame's kind also keeps text box content below it from being read as children of the
    // run.
    Push(Kind::kPicture);
    return;
  }
  if (local == "ruby") {
    rubyText_.clear();
    rubyBase_ = false;
    Push(Kind::kRuby);
    return;
  }
  // Pushed before the element is handled, so that the early returns below leave the frame stack
  // balanced.
  Push(Kind::kLeaf);
  if (local == "sym") {
    SymbolCharacter(attributes);
    return;
  }
  if (local == "noBreakHyphen") {
    AppendText("-");
    return;
  }
  const bool tab = local == "tab" || local == "ptab";
  const bool lineBreak = local == "br" || local == "cr";
  const bool footnote = local == "footnoteReference";
  const bool endnote = local == "endnoteReference";
  const bool comment = local == "commentReference" && context_.settings.comments;
  if (!(tab || lineBreak || footnote || endnote || comment) || Suppressed()) return;
  // The order matters: the paragraph's start sets the style that the run's format builds on, and
  // marks that format as due again. Pending text then goes out ahead of the tab, break or
  // reference.
  EnsureParagraphStarted();
  EnsureRunFormat();
  FlushText();
  if (tab) {
    queue_.Tab();
  } else if (lineBreak) {
    const char *type = FindAttribute(attributes, Ns::kW, "type");
    // Column and page breaks are told apart by type; w:cr and other types of w:br become a line
    // break.
    if (local == "br" && Equals(type, "page")) {
      queue_.Break(BREAK_PAGE);
    } else if (local == "br" && Equals(type, "column")) {
      queue_.Break(BREAK_COLUMN);
    } else {
      queue_.LineBreak();
    }
  } else {
    const auto id = NumberValue(FindAttribute(attributes, Ns::kW, "id"));
    // A reference without a usable number, or with one beyond 32 bits, is dropped. Comments also
    // need a number of at least 0, since it is written unsigned.
    if (!id || *id < INT32_MIN || *id > INT32_MAX) return;
    if (footnote || endnote) NoteReference(endnote, static_cast<int32_t>(*id), attributes);
    if (comment && *id >= 0) queue_.ReferenceField(FIELD_REF6, static_cast<uint32_t>(*id));
  }
}

void BodyTranslator::StartParagraphProperty(const XmlName &name, const char **attributes, int depth) {
  if (name.Is(Ns::kW, "rPr")) {
    Push(Kind::kMarkProperties);
    return;
  }
  if (name.ns != Ns::kW || name.local == "tabs" || IsSkipped(name.local)) {
    Skip(depth);
    return;
  }
  // The level and list number are children of w:numPr. Pushing the same kind again brings them
  // back to this method as ordinary paragraph properties.
  if (name.local == "numPr") {
    Push(Kind::kParagraphProperties);
    return;
  }
  if (!paragraphs_.empty()) ReadParagraphProperty(name, attributes, paragraphs_.back().direct);
  Push(Kind::kLeaf);
}

void BodyTranslator::StartOther(const XmlName &name, const char **attributes, int depth) {
  const std::string_view local = name.local;
  switch (name.ns) {
    case Ns::kMc:
      if (local == "AlternateContent") {
        Push(Kind::kAlternate);
        return;
      }
      if ((local == "Choice" || local == "Fallback") && !frames_.empty() &&
          frames_.back().kind == Kind::kAlternate) {
        // One alternative only: the first choice, else the fallback.
        if (frames_.back().flag) {
          Skip(depth);
          return;
        }
        frames_.back().flag = true;
      }
      Push(Kind::kTransparent);
      return;
    case Ns::kM:
      if (local == "oMathPara" || local == "oMath") {
        // Equations in hidden field content are skipped whole. Otherwise math_ becomes active and
        // receives the tags and text directly until its element ends.
        if (Suppressed()) {
          Skip(depth);
        } else {
          math_.Begin(name, attributes, depth);
        }
      } else if (local == "r") {
        runs_.emplace_back();
        Push(Kind::kRun);
      } else if (local == "t") {
        Push(Kind::kText);
      } else {
        Push(Kind::kTransparent);
      }
      return;
    case Ns::kWp:
      if (!drawings_.empty()) {
        if (local == "extent") {
          drawings_.back().width = ClampedTwips(FindAttribute(attributes, Ns::kNone, "cx"));
          drawings_.back().height = ClampedTwips(FindAttribute(attributes, Ns::kNone, "cy"));
        } else if (local == "docPr") {
          const char *descr = FindAttribute(attributes, Ns::kNone, "descr");
          const char *title = FindAttribute(attributes, Ns::kNone, "title");
          // The description wins unless it is missing or empty, then the title, then nothing.
          drawings_.back().alt = descr && *descr ? descr : title ? title : "";
        }
      }
      Push(Kind::kTransparent);
      return;
    case Ns::kA:
      if (local == "blip") AddBlip(attributes);
      Push(Kind::kTransparent);
      return;
    case Ns::kV:
      if (local == "imagedata") {
        AddVmlImage(attributes);
        Push(Kind::kLeaf);
        return;
      }
      if (const char *style = FindAttribute(attributes, Ns::kNone, "style")) {
        // A styled shape lends its size to the images inside it. Nested shapes stack up, and
        // AddVmlImage uses the innermost one; EndFrame removes the entry.
        ShapeSize size;
        ReadVmlStyle(style, size.width, size.height);
        shapes_.push_back(size);
        Push(Kind::kShape);
        return;
      }
      Push(Kind::kTransparent);
      return;
    default:
      Push(Kind::kTransparent);
      return;
  }
}

// Completes what the start of the element began. Here the Ensure methods give empty paragraphs,
// tables, rows and cells their start tokens, and pending text is flushed before an end token so
// that it stays inside.
void BodyTranslator::EndFrame(const Frame &frame) {
  switch (frame.kind) {
    case Kind::kParagraph: {
      EnsureParagraphStarted();
      FlushText();
      const ParagraphState &paragraph = paragraphs_.back();
      // A drop cap's frame holds the first letter of the next paragraph; a
      // paragraph mark deleted (changes accepted) or inserted (changes
      // rejected) is gone, and the paragraph runs on into the next.
      const int32_t track = context_.settings.trackChanges;
      joining_ = paragraph.direct.dropCap || (paragraph.markDeleted && track == SX_TRACK_ACCEPT) ||
                 (paragraph.markInserted && track == SX_TRACK_REJECT);
      if (!joining_) queue_.ParagraphEnd();
      paragraphs_.pop_back();
      // The section ends after its last paragraph, so that note references in that paragraph still
      // count in it.
      if (sectionEndsWithParagraph_) {
        sectionEndsWithParagraph_ = false;
        context_.noteLabels.EndSection();
      }
      break;
    }
    case Kind::kRun:
      runs_.pop_back();
      // A custom mark may span several texts of the run with the reference, but does not reach
      // into the next run.
      customMark_.reset();
      break;
    case Kind::kSectionProperties:
      EndSectionProperties();
      break;
    case Kind::kHyperlink:
      if (frame.flag) {
        FlushText();
        queue_.LinkEnd();
      }
      break;
    case Kind::kSimpleField:
      while (!fields_.empty() && !fields_.back().simple) EndField();
      // Complex fields left open inside the simple one were closed above, so the last entry is now
      // the simple field itself.
      if (!fields_.empty()) {
        FinishField(fields_.back());
        fields_.pop_back();
      }
      break;
    case Kind::kTable:
      EndJoinedParagraph();
      EnsureTableStarted();
      FlushText();
      // The merges must end while the table is still on the stack, since EndMerges reads its
      // entry. A merge that reaches the last row gets its row count here.
      EndMerges(tables_.size() - 1, true);
      queue_.Table(TABLE_END, 0);
      tables_.pop_back();
      LeaveRegion();
      break;
    case Kind::kRow:
      EnsureRowStarted();
      FlushText();
      queue_.Table(TABLE_ROW_END, 0);
      if (!tables_.empty()) {
        // Runs before the row number goes up, since it compares against the current row. A merge
        // begun in row 0 and continued in row 1 survives both ends; if row 2 does not continue it,
        // the first cell gets 2 rows and the continued cell 0.
        EndMerges(tables_.size() - 1, false);
        ++tables_.back().row;
      }
      break;
    case Kind::kCell:
      EndJoinedParagraph();
      EnsureCellStarted();
      FlushText();
      queue_.Table(TABLE_CELL_END, 0);
      // The next cell starts after this one's span: column 1 with span 3 leads to column 4.
      if (!tables_.empty()) tables_.back().column = cells_.back().column + cells_.back().span;
      cells_.pop_back();
      break;
    case Kind::kRubyText:
      --rubyTextDepth_;
      break;
    case Kind::kContentControl:
      controls_.pop_back();
      break;
    case Kind::kRuby:
      // With a base, the collected text follows it between the ruby tokens. Without one it becomes
      // ordinary text, so it is not lost.
      if (rubyBase_) {
        FlushText();
        queue_.Inline(INLINE_RUBY_TEXT);
        if (!rubyText_.empty()) queue_.TextRun(Utf8Prefix(rubyText_, kMaxRubyTextBytes));
        queue_.Inline(INLINE_RUBY_END);
      } else if (!rubyText_.empty()) {
        AppendText(rubyText_);
      }
      rubyText_.clear();
      rubyBase_ = false;
      break;
    case Kind::kTracked:
      FlushText();
      // The frame's flag holds what StartTracked was given, so the end token matches the start
      // token.
      queue_.Inline(frame.flag ? INLINE_DELETED_END : INLINE_INSERTED_END);
      break;
    case Kind::kTextBox:
      EndJoinedParagraph();
      FlushText();
      LeaveRegion();
      // The surrounding paragraph and run take up their own style again.
      if (!paragraphs_.empty()) paragraphs_.back().started = false;
      if (!runs_.empty()) runs_.back().formatReady = false;
      break;
    case Kind::kDrawing: {
      // Taken off the stack before the suppression check, so that a drawing in hidden field
      // content leaves no entry behind.
      const DrawingState drawing = std::move(drawings_.back());
      drawings_.pop_back();
      if (Suppressed()) break;
      for (const Blip &blip : drawing.blips) {
        EmitImage(blip.name, blip.external, drawing.width, drawing.height, drawing.alt);
      }
      break;
    }
    case Kind::kShape:
      shapes_.pop_back();
      break;
    default:
      break;
  }
}

// Only w:t and instruction frames take text, so white space between elements is ignored. Expat may
// deliver one stretch of text in several calls, so each branch must cope with pieces.
void BodyTranslator::Text(std::string_view text) {
  if (math_.active()) {
    math_.Text(text);
    return;
  }
  if (!active_ || skipDepth_ || frames_.empty()) return;
  const Kind kind = frames_.back().kind;
  if (kind == Kind::kText && customMark_) {
    context_.noteLabels.CustomMark(customMark_->first, customMark_->second, text);
  } else if (kind == Kind::kText) {
    AppendText(markToSkip_.empty() ? text : WithoutRepeatedMark(text));
  } else if (kind == Kind::kInstruction && !fields_.empty()) {
    FieldState &field = fields_.back();
    // Once the result has begun the instruction is already parsed. Overlong instructions are cut
    // at the limit.
    if (!field.inResult && field.instruction.size() < kMaxInstructionBytes) {
      field.instruction.append(text.substr(0, kMaxInstructionBytes - field.instruction.size()));
    }
  }
}

// Finds where text belongs, in this order: the ruby collector, the outermost date field, nowhere
// while a field hides it, and otherwise the pending run. A date's text is caught before the
// Suppressed test, because that test is also true for dates.
void BodyTranslator::AppendText(std::string_view text) {
  if (rubyTextDepth_ > 0) {
    if (rubyText_.size() < kMaxRubyTextBytes) rubyText_.append(text.substr(0, kMaxRubyTextBytes));
    return;
  }
  if (FieldState *date = CollectingDate()) {
    if (date->cached.size() < kMaxCachedDateBytes) date->cached.append(text);
    return;
  }
  if (Suppressed() || text.empty()) return;
  // Visible text inside a document date field means it has a stored result, so FinishField will
  // not add the property's date.
  for (FieldState &field : fields_)
    if (field.kind == FieldInstruction::Kind::kDocumentDate) field.resultSeen = true;
  EnsureParagraphStarted();
  EnsureRunFormat();
  pendingText_.append(text);
  // Leaves less than a full token pending, so FlushText can write the rest as one run. If no
  // prefix of whole characters is found, the cut is made by bytes; an empty piece would keep this
  // loop from ending.
  while (pendingText_.size() >= kMaxRunText) {
    std::string_view piece = Utf8Prefix(pendingText_, kMaxRunText);
    if (piece.empty()) piece = std::string_view(pendingText_).substr(0, kMaxRunText);
    queue_.TextRun(piece);
    pendingText_.erase(0, piece.size());
  }
}

void BodyTranslator::FlushText() {
  if (pendingText_.empty()) return;
  queue_.TextRun(pendingText_);
  pendingText_.clear();
}

// Text is hidden while some open field is still in its instruction or is a date, whose text goes
// into its own token. One such field at any level is enough.
bool BodyTranslator::Suppressed() const {
  for (const FieldState &field : fields_) {
    if (!field.inResult || (field.kind == FieldInstruction::Kind::kDate)) return true;
  }
  return false;
}

// Searches from the outside in, so of nested date fields the outermost one collects. A field still
// in its instruction further out ends the search, and the text is then dropped as suppressed.
BodyTranslator::FieldState *BodyTranslator::CollectingDate() {
  for (FieldState &field : fields_) {
    if (!field.inResult) return nullptr;
    if (field.kind == FieldInstruction::Kind::kDate) return &field;
  }
  return nullptr;
}

// Writes the paragraph's format, style, outline and list tokens once before its first content;
// further calls do nothing. After a text box EndFrame clears started, and the format is worked out
// anew.
void BodyTranslator::EnsureParagraphStarted() {
  if (paragraphs_.empty() || paragraphs_.back().started) return;
  ParagraphState &paragraph = paragraphs_.back();
  paragraph.started = true;
  FlushText();
  const StyleSheet &styles = context_.styles;
  paragraph.style = styles.Paragraph(paragraph.direct.style);
  // Direct properties come first, then the style's, then the document's defaults; the order of the
  // Inherit calls sets this precedence.
  ParagraphProperties effective = paragraph.direct;
  if (paragraph.style) effective.Inherit(paragraph.style->paragraph);
  effective.Inherit(styles.defaultParagraph());

  std::optional<ListLabel> label;
  int numId = 0, level = 0;
  // The list counter moves on once per paragraph. A paragraph taken up again after a text box must
  // not count, or show its label, a second time.
  if (!paragraph.listDone) {
    paragraph.listDone = true;
    numId = effective.numberingId.value_or(0);
    level = effective.numberingLevel.value_or(0);
    // A list number of 0, as a paragraph uses to leave its style's list, gives no label.
    if (numId > 0) label = lists_.Next(context_.numbering, styles, numId, level);
  }
  const uint32_t flag = (effective.keepNext.value_or(false) ? SX_PFLAG_KEEP_NEXT : 0) |
                        (effective.pageBreakBefore.value_or(false) ? SX_PFLAG_PAGE_BREAK_BEFORE : 0);
  // The list level's indent lies between the style's and the paragraph's own.
  const uint32_t indent = paragraph.direct.leftIndent.value_or(
      label && label->indent ? label->indent : effective.leftIndent.value_or(0));
  const uint8_t alignment = effective.alignment.value_or(SX_ALIGN_LEFT);
  const uint32_t direction = effective.rightToLeft.value_or(false) ? SX_PDIR_RTL : SX_PDIR_LTR;
  // Converters take a paragraph without the token for a plain one: every
  // other paragraph carries it, and so does the first plain one after it.
  const bool plain = flag == 0 && indent == 0 && direction == SX_PDIR_LTR && alignment == SX_ALIGN_LEFT;
  if (!plain || flag != emittedFlag_ || indent != emittedIndent_ || alignment != emittedAlignment_ ||
      direction != emittedDirection_) {
    queue_.ParagraphFormat(flag, indent, direction, alignment);
    emittedFlag_ = flag;
    emittedIndent_ = indent;
    emittedAlignment_ = alignment;
    emittedDirection_ = direction;
  }
  if (paragraph.style && paragraph.style->number > 0) queue_.Style(STYLE_PARAGRAPH, paragraph.style->number);
  // Levels 0 to 8 are written as 1 to 9; level 9 stands for body text and gets no token.
  if (effective.outlineLevel && *effective.outlineLevel < 9) queue_.OutlineLevel(*effective.outlineLevel + 1);
  if (label) {
    queue_.ListItem(static_cast<uint8_t>(level), label->kind, static_cast<uint32_t>(numId), label->text,
                    label->format, static_cast<uint32_t>(std::max(label->number, 0)));
  }
  // The run's format rests on the paragraph style just resolved, so it has to be worked out again.
  if (!runs_.empty()) runs_.back().formatReady = false;
}

// Layers the format from the paragraph style, or the defaults, through the character style to the
// run's direct properties, so that later ones win. It needs EnsureParagraphStarted before it,
// which sets the paragraph's style.
void BodyTranslator::EnsureRunFormat() {
  if (!runs_.empty() && runs_.back().formatReady) return;
  const Style *paragraphStyle = paragraphs_.empty() ? nullptr : paragraphs_.back().style;
  RunFormat format = paragraphStyle ? paragraphStyle->baseFormat : context_.styles.defaultFormat();
  if (!runs_.empty()) {
    RunState &run = runs_.back();
    if (const Style *character = context_.styles.Character(run.direct.characterStyle)) {
      character->run.ApplyTo(format);
    }
    run.direct.ApplyTo(format);
    run.formatReady = true;
  }
  EmitFormat(format);
}

// Writes the differences from the format last written: going from bold to bold italic gives one
// token, ATTR_ON + ATTR_ITALIC. The font token is also written the first time, even if it matches
// the initial state.
void BodyTranslator::EmitFormat(const RunFormat &format) {
  if (formatKnown_ && format == emittedFormat_) return;
  // Pending text was written under the old format and must leave before the change.
  FlushText();
  for (const int32_t bit : kAttributeBits) {
    const bool on = (format.attributes & static_cast<uint32_t>(bit)) != 0;
    const bool was = (emittedFormat_.attributes & static_cast<uint32_t>(bit)) != 0;
    if (on != was) queue_.CharAttribute(on ? ATTR_ON + bit : bit);
  }
  if (!formatKnown_ || format.font != emittedFormat_.font || format.halfPoints != emittedFormat_.halfPoints) {
    // The size goes out as negative half points: 12 point text is 24 half points and is written as
    // -24.
    queue_.FontChange(format.font, -format.halfPoints);
  }
  emittedFormat_ = format;
  formatKnown_ = true;
}

void BodyTranslator::EnterRegion() {
  // Tables and text boxes share this count, and only the outermost writes region tokens. A table
  // within a table cell just raises it to 2.
  if (regionDepth_++ == 0) queue_.Region(true);
}

void BodyTranslator::LeaveRegion() {
  if (regionDepth_ > 0 && --regionDepth_ == 0) queue_.Region(false);
}

// Gives a paragraph whose end was held back its end token after all, for places where no paragraph
// follows to take it up: a table, a text box, or the end of a cell or of the content.
void BodyTranslator::EndJoinedParagraph() {
  if (!joining_) return;
  joining_ = false;
  FlushText();
  queue_.ParagraphEnd();
}

void BodyTranslator::StartTracked(bool deletion) {
  EnsureParagraphStarted();
  // Text before the change must not end up between the tracked tokens.
  FlushText();
  queue_.Inline(deletion ? INLINE_DELETED : INLINE_INSERTED);
  Push(Kind::kTracked, deletion);
}

void BodyTranslator::SymbolCharacter(const char **attributes) {
  const auto code =
      SymbolCodePoint(FindAttribute(attributes, Ns::kW, "font"), FindAttribute(attributes, Ns::kW, "char"));
  if (!code) return;
  char utf8[4];
  const size_t length = EncodeUtf8(*code, utf8);
  AppendText(std::string_view(utf8, length));
}

void BodyTranslator::BeginField(bool simple, std::string instruction) {
  // Begin marks can follow one another as siblings, so the limit on XML nesting does not bound
  // their number; this does.
  if (fields_.size() >= static_cast<size_t>(kMaxXmlDepth)) return;
  FieldState field;
  field.simple = simple;
  field.instruction = std::move(instruction);
  fields_.push_back(std::move(field));
  if (simple) SeparateField();
}

void BodyTranslator::SeparateField() {
  if (fields_.empty() || fields_.back().inResult) return;
  // Has to precede the switch to the result: by now the instruction is complete, and a link must
  // open before its first text.
  ClassifyField(fields_.back());
  fields_.back().inResult = true;
}

// Also handles a field without a separate mark, which is classified only now. inResult is set
// before FinishField, which may append text that would otherwise be suppressed, and the field is
// removed last, since FinishField still looks for it on the stack.
void BodyTranslator::EndField() {
  if (fields_.empty() || fields_.back().simple) return;
  ClassifyField(fields_.back());
  fields_.back().inResult = true;
  FinishField(fields_.back());
  fields_.pop_back();
}

void BodyTranslator::ClassifyField(FieldState &field) {
  if (field.classified) return;
  field.classified = true;
  // A field inside another's instruction or date text only adds to it.
  for (const FieldState &outer : fields_) {
    // Only fields further out count, and those stand before this one in the list.
    if (&outer == &field) break;
    if (!outer.inResult || outer.kind == FieldInstruction::Kind::kDate) return;
  }
  const FieldInstruction parsed = ParseFieldInstruction(field.instruction);
  field.kind = parsed.kind;
  field.dateFormat = parsed.dateFormat;
  field.property = parsed.property;
  field.picture = parsed.picture;
  // With a target beyond the limit no link opens, and the result remains as plain text.
  if (field.kind == FieldInstruction::Kind::kHyperlink && parsed.target.size() <= kMaxNameBytes) {
    EnsureParagraphStarted();
    FlushText();
    queue_.LinkStart(context_.names.IdOf(parsed.target));
    field.linkOpen = true;
  }
}

void BodyTranslator::FinishField(FieldState &field) {
  // A document date without a stored result shows the property's date.
  if (field.kind == FieldInstruction::Kind::kDocumentDate && !field.resultSeen) {
    // Goes through AppendText, so the date is subject to the same formatting and hiding as stored
    // text. An unknown property adds nothing.
    const auto date = context_.properties.find(field.property);
    if (date != context_.properties.end()) AppendText(FormatDatePicture(date->second, field.picture));
  }
  if (field.kind == FieldInstruction::Kind::kDate) {
    // Only the outermost date field writes a token; inner ones fed its text.
    if (CollectingDate() != &field) return;
    EnsureParagraphStarted();
    FlushText();
    queue_.DateField(field.dateFormat, Utf8Prefix(field.cached, kMaxCachedDateBytes));
  }
  if (field.linkOpen) {
    FlushText();
    queue_.LinkEnd();
    field.linkOpen = false;
  }
}

// Joins the relationship's target and the anchor: "guide.html" with "part2" gives
// "guide.html#part2". An anchor alone gives "#part2", the same string AddBookmark uses, so both
// get their id from one name.
void BodyTranslator::OpenHyperlink(const char **attributes) {
  std::string target;
  if (const char *id = FindAttribute(attributes, Ns::kR, "id")) {
    if (const Relationship *relationship = context_.relationships.Find(id)) target = relationship->target;
  }
  if (const char *anchor = FindAttribute(attributes, Ns::kW, "anchor")) {
    if (*anchor) target.append("#").append(anchor);
  }
  const bool open = !target.empty() && target.size() <= kMaxNameBytes && !Suppressed();
  if (open) {
    EnsureParagraphStarted();
    FlushText();
    queue_.LinkStart(context_.names.IdOf(target));
  }
  // The element gets a frame even without a link, and the flag tells EndFrame whether a LinkEnd is
  // due.
  Push(Kind::kHyperlink, open);
}

void BodyTranslator::AddBookmark(const char **attributes) {
  const char *name = FindAttribute(attributes, Ns::kW, "name");
  // Word keeps the last editing position under this name; it is not a target that the author set.
  if (!name || !*name || std::strcmp(name, "_GoBack") == 0) return;
  const size_t length = std::strlen(name);
  if (length > kMaxNameBytes) return;
  FlushText();
  const auto id = context_.names.IdOf(std::string("#").append(name, length));
  queue_.LinkTarget(static_cast<uint32_t>(id), std::string_view(name, length));
}

void BodyTranslator::AddBlip(const char **attributes) {
  if (drawings_.empty()) return;
  Blip blip;
  const char *id = FindAttribute(attributes, Ns::kR, "embed");
  // A picture stored in the document is preferred; the linked one serves when no embedded id is
  // given.
  if (!id || !*id) id = FindAttribute(attributes, Ns::kR, "link");
  const Relationship *relationship = id ? context_.relationships.Find(id) : nullptr;
  // A group of pictures is one drawing; keep its tokens few.
  constexpr size_t kMaxBlipsPerDrawing = 64;
  if (!relationship || relationship->target.empty() || drawings_.back().blips.size() >= kMaxBlipsPerDrawing)
    return;
  blip.name = relationship->target;
  blip.external = relationship->external;
  drawings_.back().blips.push_back(std::move(blip));
}

void BodyTranslator::AddVmlImage(const char **attributes) {
  const char *id = FindAttribute(attributes, Ns::kR, "id");
  // Old VML may name the relationship in the office namespace instead. Here the image is written
  // at once, with the size of the innermost styled shape.
  if (!id) id = FindAttribute(attributes, Ns::kO, "relid");
  const Relationship *relationship = id ? context_.relationships.Find(id) : nullptr;
  if (!relationship || relationship->target.empty() || Suppressed()) return;
  const char *title = FindAttribute(attributes, Ns::kO, "title");
  const ShapeSize size = shapes_.empty() ? ShapeSize{} : shapes_.back();
  EmitImage(relationship->target, relationship->external, size.width, size.height, title ? title : "");
}

namespace {

// A linked (external) picture is kept when it is a web address or a relative
// name that stays beside the document: converting a stranger's document must
// not copy an absolute path (file:///etc/..., /home/...) or a name climbing
// out of the document's folder into the output.
bool LinkedImageAllowed(const std::string &name) {
  const auto starts = [&](const char *prefix) {
    const size_t n = std::strlen(prefix);
    return name.size() >= n && strncasecmp(name.data(), prefix, n) == 0;
  };
  if (starts("http://") || starts("https://")) return true;
  // Covers absolute paths as well as network names that begin with backslashes.
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  const size_t colon = name.find(':');
  if (colon != std::string::npos) return false;  // a scheme or a drive letter
  size_t start = 0;
  // Looks at each part between slashes of either kind. "img/../../a.png" is refused at its first
  // ".." part, while "a..b/c.png" passes, since no part equals "..".
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string_view segment(name.data() + start,
                                   (end == std::string::npos ? name.size() : end) - start);
    if (segment == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

void BodyTranslator::EmitImage(const std::string &name, bool external, uint32_t width, uint32_t height,
                               std::string_view alt) {
  // A name with a zero byte or beyond the limit drops the whole image, because a shortened name
  // would point elsewhere.
  if (name.size() > kMaxNameBytes || name.find('\0') != std::string::npos) return;
  if (external && !LinkedImageAllowed(name)) return;
  EnsureParagraphStarted();
  FlushText();
  // The flag tells a name inside the document package from a linked one. Overlong alternative text
  // is cut, not refused.
  queue_.Image(name, width, height, external ? 0 : IMAGE_IN_DOCUMENT, Utf8Prefix(alt, kMaxAltTextBytes));
}

// An equation as its tokens; several in one math paragraph stand on lines of their own.
void BodyTranslator::EmitMath() {
  const MathTree tree = math_.Take();
  const std::vector<Equation> equations = RenderEquations(tree);
  // An equation that renders to nothing leaves no tokens and does not start the paragraph.
  if (equations.empty()) return;
  EnsureParagraphStarted();
  EnsureRunFormat();
  FlushText();
  bool first = true;
  for (const Equation &equation : equations) {
    if (!first) queue_.LineBreak();
    first = false;
    queue_.MathStart(equation.display);
    // Markup may exceed one token, so it is split like run text; the bytewise cut again makes sure
    // that each round moves on. The linear form follows as ordinary text runs between the same
    // start and end tokens.
    for (std::string_view rest = equation.markup; !rest.empty();) {
      std::string_view piece = Utf8Prefix(rest, TOKEN_READ_MAX - MATH_MARKUP_TEXT);
      if (piece.empty()) piece = rest.substr(0, TOKEN_READ_MAX - MATH_MARKUP_TEXT);
      queue_.MathMarkup(piece);
      rest.remove_prefix(piece.size());
    }
    for (std::string_view rest = equation.linear; !rest.empty();) {
      std::string_view piece = Utf8Prefix(rest, kMaxRunText);
      if (piece.empty()) piece = rest.substr(0, kMaxRunText);
      queue_.TextRun(piece);
      rest.remove_prefix(piece.size());
    }
    queue_.MathEnd();
  }
}

// Closes what the input left open at the end of the body or note. Text is flushed before the links
// of unfinished fields end, so it stays inside them, and the queue is released from any hold.
void BodyTranslator::Finish() {
  EndJoinedParagraph();
  FlushText();
  AbandonMerges();
  while (!fields_.empty()) {
    if (fields_.back().linkOpen) queue_.LinkEnd();
    fields_.pop_back();
  }
}

// A footnote or endnote reference of the body counts for the labels; one
// whose custom mark follows takes the run's further text as its label.
void BodyTranslator::NoteReference(bool endnote, int32_t id, const char **attributes) {
  // The field token is written in each scope, but only references in the body take part in
  // numbering, so those inside notes return below.
  queue_.NoteField(endnote ? FIELD_NOTE2 : FIELD_NOTE1, id);
  if (scope_ != Scope::kBody) return;
  const NoteKind kind = endnote ? NoteKind::kEndnote : NoteKind::kFootnote;
  const char *custom = FindAttribute(attributes, Ns::kW, "customMarkFollows");
  if (custom && (Equals(custom, "1") || Equals(custom, "true") || Equals(custom, "on"))) {
    context_.noteLabels.CustomMark(kind, id, {});
    // From here until the run ends, Text hands the run's w:t content to noteLabels as the mark
    // instead of writing it.
    customMark_.emplace(kind, id);
  } else {
    context_.noteLabels.Reference(kind, id);
  }
}

// w:sectPr, its w:footnotePr and w:endnotePr, and their numbering elements.
void BodyTranslator::StartSectionProperty(const XmlName &name, const char **attributes, int depth,
                                          Kind parent) {
  if (parent == Kind::kNoteProperties) {
    ReadNoteNumberingElement(name.ns == Ns::kW ? name.local : std::string_view(),
                             FindAttribute(attributes, Ns::kW, "val"),
                             sectionNumbering_[frames_.back().flag ? 1 : 0]);
    Skip(depth);
  } else if (parent == Kind::kSectionProperties) {
    if (name.Is(Ns::kW, "footnotePr") || name.Is(Ns::kW, "endnotePr")) {
      Push(Kind::kNoteProperties, name.local == "endnotePr");
    } else {
      Skip(depth);
    }
  } else {
    // Starts empty, so that a section does not take over the settings of the one before.
    sectionNumbering_ = {};
    sectionEndsWithParagraph_ = parent == Kind::kParagraphProperties;
    Push(Kind::kSectionProperties);
  }
}

void BodyTranslator::EndSectionProperties() {
  // A section's properties stand at its end, so they are handed over before the section is closed.
  context_.noteLabels.SetSectionNumbering(NoteKind::kFootnote, sectionNumbering_[0]);
  context_.noteLabels.SetSectionNumbering(NoteKind::kEndnote, sectionNumbering_[1]);
  // A section that a paragraph's properties end lasts to that paragraph's end.
  if (!sectionEndsWithParagraph_) context_.noteLabels.EndSection();
}

// The note's first text loses the custom mark it begins with, which may
// come split over several runs.
std::string_view BodyTranslator::WithoutRepeatedMark(std::string_view text) {
  // Mark "**" and text "** See" leave " See". Split as "*" and "* See", the first piece is
  // swallowed and shortens the mark to "*", and the second then loses its star. Text that does not
  // match clears the mark, so later text is never searched for it.
  if (text.substr(0, markToSkip_.size()) == markToSkip_) {
    text.remove_prefix(markToSkip_.size());
    markToSkip_.clear();
  } else if (std::string_view(markToSkip_).substr(0, text.size()) == text) {
    markToSkip_.erase(0, text.size());
    return {};
  } else {
    markToSkip_.clear();
  }
  return text;
}

}  // namespace docx
