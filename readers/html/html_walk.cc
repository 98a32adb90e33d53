// The walk: block elements make paragraphs, inline ones formatting, links
// and pictures; tables, lists and notes follow the page's index.
#include "readers/html/html_walk.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "readers/common/limits.h"
#include "readers/common/list_numbers.h"
#include "readers/html/dom.h"

namespace html {
namespace {

// Longest text that AppendText puts in one run: the run's leading TEXT_RUN_TEXT bytes and its text
// together stay within TOKEN_READ_MAX.
constexpr size_t kMaxRunText = TOKEN_READ_MAX - TEXT_RUN_TEXT;
constexpr uint32_t kIndentStep = 720;  // twips: half an inch per quotation or definition level
// Twenty steps, 14400 twips; quotations or definitions nested deeper than that indent no further.
constexpr uint32_t kMaxIndent = 720 * 20;
// The bits EnsureFormat compares one by one. A bit that AttributeBitOf returns must be listed here
// too, or EnsureFormat would record it as emitted without queueing a token for it.
constexpr int32_t kAttributeBits[] = {ATTR_BOLD,        ATTR_ITALIC,    ATTR_UNDERLINE,  ATTR_STRIKE,
                                      ATTR_SUPERSCRIPT, ATTR_SUBSCRIPT, ATTR_SMALL_CAPS, ATTR_RTL};
constexpr int64_t kMaxListNumber = kit::kMaxListStart;
constexpr uint32_t kPixelTwips = 15;
constexpr uint32_t kMaxPixels = 100000;

// A no-break space is not among these, so it survives trimming and the collapsing of blanks in
// Text.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Folds ASCII letters only, so the result does not depend on the locale. The sizes are compared
// first because std::equal reads as many characters from b as a has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The scheme of an address ("https"), or "" when it has none.
std::string_view SchemeOf(std::string_view address) {
  // A letter must come first; digits, '+', '-' and '.' may follow. Any other character before the
  // colon means there is no scheme: "mailto:x" gives "mailto", while "a/b:c" stops at the slash
  // and gives "".
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c == ':') return i > 0 ? address.substr(0, i) : std::string_view();
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
  }
  return {};
}

// Reads the leading number and ignores what follows it, so "12px" gives 12. A null pointer, text
// without a leading number and a value too large for 64 bits all give nullopt.
std::optional<int64_t> Integer(const char *text) {
  if (!text) return std::nullopt;
  while (IsBlank(*text)) ++text;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text, text + std::strlen(text), value);
  if (error != std::errc() || end == text) return std::nullopt;
  return value;
}

// Converts a width or height in pixels, "100" becoming 1500. Missing, unreadable, zero and
// negative sizes give 0. The cap is applied before the multiplication, so the largest result is
// 1500000 and fits 32 bits.
uint32_t Twips(const char *pixels) {
  const auto value = Integer(pixels);
  if (!value || *value <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(*value, kMaxPixels)) * kPixelTwips;
}

// Letters and Roman numerals need a positive number; StartItem switches to decimal for zero and
// below before it calls this. The clamp on list numbers there also bounds the value that is
// narrowed to int.
std::string FormatNumber(int64_t value, uint8_t format) {
  const int number = static_cast<int>(value);
  switch (format) {
    case LIST_FORMAT_LOWER_LETTER:
      return kit::LetterNumber(number, false);
    case LIST_FORMAT_UPPER_LETTER:
      return kit::LetterNumber(number, true);
    case LIST_FORMAT_LOWER_ROMAN:
      return kit::RomanNumber(number, false);
    case LIST_FORMAT_UPPER_ROMAN:
      return kit::RomanNumber(number, true);
    default:
      return std::to_string(value);
  }
}

uint8_t ListFormat(const char *type) {
  if (!type) return LIST_FORMAT_DECIMAL;
  // Compared with case, unlike the other attribute values here, because "a" and "A" name different
  // formats.
  const std::string_view kind(type);
  if (kind == "a") return LIST_FORMAT_LOWER_LETTER;
  if (kind == "A") return LIST_FORMAT_UPPER_LETTER;
  if (kind == "i") return LIST_FORMAT_LOWER_ROMAN;
  if (kind == "I") return LIST_FORMAT_UPPER_ROMAN;
  return LIST_FORMAT_DECIMAL;
}

// A text-align in the style attribute takes precedence over the align attribute. Nullopt means the
// element sets no alignment known here, and PushBlock then keeps the one inherited from the block
// around it.
std::optional<uint8_t> AlignmentOf(const GumboNode *node) {
  std::string_view value;
  std::string fromStyle;
  if (const char *align = AttributeOf(node, "align")) value = align;
  if (const char *style = AttributeOf(node, "style")) {
    // Blanks are removed first, so "text-align : center; color: red" becomes
    // "text-align:center;color:red" and the search below needs one spelling only. The value then
    // runs up to the next semicolon or the end.
    for (const char *c = style; *c; ++c) {
      if (!IsBlank(*c)) fromStyle += *c;
    }
    const size_t at = fromStyle.find("text-align:");
    if (at != std::string::npos) {
      value = std::string_view(fromStyle).substr(at + 11);
      value = value.substr(0, value.find(';'));
    }
  }
  if (EqualsIgnoringCase(value, "center")) return SX_ALIGN_CENTER;
  if (EqualsIgnoringCase(value, "right")) return SX_ALIGN_RIGHT;
  if (EqualsIgnoringCase(value, "justify")) return SX_ALIGN_JUSTIFY;
  if (EqualsIgnoringCase(value, "left")) return SX_ALIGN_LEFT;
  return std::nullopt;
}

// Nullopt, for a missing or other value such as "auto", leaves the inherited direction in place.
std::optional<uint32_t> DirectionOf(const GumboNode *node) {
  const char *dir = AttributeOf(node, "dir");
  if (!dir) return std::nullopt;
  if (EqualsIgnoringCase(dir, "rtl")) return SX_PDIR_RTL;
  if (EqualsIgnoringCase(dir, "ltr")) return SX_PDIR_LTR;
  return std::nullopt;
}

int32_t AttributeBitOf(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_STRONG:
      return ATTR_BOLD;
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_DFN:
      return ATTR_ITALIC;
    case GUMBO_TAG_U:
    case GUMBO_TAG_INS:
      return ATTR_UNDERLINE;
    case GUMBO_TAG_S:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_DEL:
      return ATTR_STRIKE;
    case GUMBO_TAG_SUP:
      return ATTR_SUPERSCRIPT;
    case GUMBO_TAG_SUB:
      return ATTR_SUBSCRIPT;
    default:
      return 0;
  }
}

// The bit's position serves as its index in attributeCounts_. The argument must have exactly one
// bit set, since the loop ends only on an exact match; callers rule out 0 beforehand.
size_t BitIndex(int32_t bit) {
  size_t index = 0;
  while ((1 << index) != bit) ++index;
  return index;
}

// Elements whose content is no text of the page: scripts, styles, form
// controls, embedded objects, the head (read for the document information).
bool IsDropped(GumboTag tag) {
  // EnterElement returns before it looks at ids, so a dropped element becomes no link target
  // either, and its children are not visited.
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_DATALIST:
    case GUMBO_TAG_OUTPUT:
    case GUMBO_TAG_METER:
    case GUMBO_TAG_PROGRESS:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_MAP:
      return true;
    default:
      return false;
  }
}

// Block containers: they end the paragraph before them and keep the style
// of the block around them.
bool IsContainer(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_MATH:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  const std::string_view scheme = SchemeOf(Trimmed(address));
  return EqualsIgnoringCase(scheme, "http") || EqualsIgnoringCase(scheme, "https");
}

bool StaysBeside(std::string_view reference) {
  if (reference.empty() || reference.front() == '/' || !SchemeOf(reference).empty()) return false;
  if (reference.find("..") != std::string_view::npos) return false;
  return std::none_of(reference.begin(), reference.end(),
                      [](char c) { return c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20; });
}

// Returns the address a link should carry, or "" for no link. A fragment is rebuilt through
// TargetName so that it has the same spelling Target registers. Addresses without a scheme pass as
// written; those with one pass only for the three listed, so "javascript:x" gives "" and its text
// stays unlinked.
std::string WalkHooks::ResolveHref(std::string_view href) {
  href = Trimmed(href);
  if (href.empty() || href.size() > kit::kMaxNameBytes) return {};
  // A bare "#" names no target and gives no link.
  if (href.front() == '#') return href.size() > 1 ? "#" + TargetName(href.substr(1)) : std::string();
  const std::string_view scheme = SchemeOf(href);
  if (scheme.empty()) return std::string(href);
  for (const char *allowed : {"http", "https", "mailto"}) {
    if (EqualsIgnoringCase(scheme, allowed)) return std::string(href);
  }
  return {};
}

std::optional<ImageTarget> WalkHooks::ResolveImage(std::string_view src) {
  src = Trimmed(src);
  // "./a.png" and "a.png" thus resolve to the same name.
  if (src.starts_with("./")) src.remove_prefix(2);
  if (!StaysBeside(src) || src.size() > kit::kMaxNameBytes) return std::nullopt;
  return ImageTarget{std::string(src), 0};
}

// Sets up a walk over the children of root; root itself is never passed to EnterElement, so its
// tag opens no block. A mark kind of 0 or more means the walk reads a note, which begins with its
// mark. A negative kind means the page's main text, which begins on a new page when it is one of
// several and not the first.
TreeWalk::TreeWalk(const WalkContext &context, kit::TokenQueue &queue, const GumboNode *root, NoteMark mark)
    : context_(context), queue_(queue), mark_(mark) {
  Block base;
  // The direction the root inherits from the elements around it (html dir="rtl").
  for (const GumboNode *at = root; at && IsElement(at); at = at->parent) {
    // The nearest element with a direction wins, so the search goes outwards from root and stops
    // at the first.
    if (const auto direction = DirectionOf(at)) {
      base.direction = *direction;
      break;
    }
  }
  blocks_.push_back(base);
  frames_.push_back(Frame{root});
  markPending_ = mark_.kind >= 0;
  pageBreakPending_ = mark_.kind < 0 && context_.oneOfSeveral && !context_.firstOfSeveral;
}

// Advances through the tree until it is finished (true) or at least pauseBytes wait in the queue
// (false). Position and open elements live in members, so the next call resumes where this one
// stopped. The explicit stack of frames makes that possible and keeps deeply nested pages from
// using up the call stack.
bool TreeWalk::Walk(size_t pauseBytes, const kit::HostCancel &cancel) {
  uint32_t steps = 0;
  while (!frames_.empty()) {
    // Checked between nodes, so a single long text can take the queue past pauseBytes.
    if (queue_.pending() >= pauseBytes) return false;
    // Cancellation is looked at once in 1024 steps; the count starts anew with each call.
    if ((++steps & 1023) == 0) cancel.Check();
    Frame &top = frames_.back();
    const GumboVector &children = ChildrenOf(top.node);
    if (top.next < children.length) {
      // The index moves on before Enter runs, because Enter may push a frame and top must not be
      // used after that.
      Enter(static_cast<const GumboNode *>(children.data[top.next++]));
    } else {
      // Copied because the frame is popped before Leave needs it. The last frame popped is the
      // root's, which EnterElement never set up, so Leave is skipped for it.
      const Frame done = top;
      frames_.pop_back();
      if (!frames_.empty()) Leave(done);
    }
  }
  EndParagraph();
  if (markPending_) {  // a note without text still shows its mark
    EnsureParagraph();
    EndParagraph();
  }
  return true;
}

void TreeWalk::Enter(const GumboNode *node) {
  switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      Text(node->v.text.text);
      return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      // Counts elements met, including those EnterElement then leaves out.
      ++visited_;
      Frame frame{node};
      if (EnterElement(node, frame)) frames_.push_back(frame);
      return;
    }
    default:
      return;  // comments
  }
}

// Opens whatever the element needs and returns whether to walk its children. After false no frame
// is pushed and Leave is not called, so a branch that returns false must leave nothing open. After
// true, frame.kind tells Leave what to close. The tests for omitted content come before the link
// targets, so left-out elements register none.
bool TreeWalk::EnterElement(const GumboNode *node, Frame &frame) {
  const GumboTag tag = TagOf(node);
  if (IsDropped(tag) || IsHidden(node)) return false;
  if (context_.dropBoilerplate && (tag == GUMBO_TAG_NAV || tag == GUMBO_TAG_HEADER ||
                                   tag == GUMBO_TAG_FOOTER || tag == GUMBO_TAG_ASIDE)) {
    return false;
  }
  const PageIndex &index = context_.index;
  if (mark_.kind < 0 && index.IsNoteBody(node)) return false;  // read in its own stream
  // The note's token replaces the whole element; its children, the written mark, are not walked.
  if (const auto *reference = index.ReferenceAt(node)) {
    NoteReference(*reference);
    return false;
  }
  // Inside a note, the link leading back to its reference is left out.
  if (mark_.kind >= 0 &&
      ((tag == GUMBO_TAG_A && index.IsBackLink(node)) || HasWord(node, "class", "mw-cite-backlink"))) {
    return false;
  }
  if (const char *id = AttributeOf(node, "id")) {
    // An id becomes a target only if some link points to it, which keeps unused names out of the
    // name table.
    if (index.Linked(id) || context_.hooks.Linked(id)) Target(id);
    if (const uint32_t entry = context_.hooks.OutlineSelectAt(id)) SelectOutline(entry);
  }
  // An anchor's name attribute marks a target in the same way as an id.
  if (tag == GUMBO_TAG_A) {
    if (const char *name = AttributeOf(node, "name");
        name && (index.Linked(name) || context_.hooks.Linked(name))) {
      Target(name);
    }
  }

  switch (tag) {
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: {
      const int level = tag - GUMBO_TAG_H1 + 1;
      // Relies on the six heading tags being consecutive. With a shift of 1, h3 gets the style of
      // level 2, and h1 stays at level 1 through the clamp.
      const int styled = std::clamp(level - context_.headingShift, 1, 6);
      PushBlock(node, frame,
                context_.headingStyles
                    ? static_cast<BlockStyle>(static_cast<int>(BlockStyle::kHeading1) + styled - 1)
                    : BlockStyle::kParagraph);
      // Without heading styles the text is an ordinary paragraph, and an outline entry carries the
      // heading's level instead.
      if (!context_.headingStyles) HeadingOutline(node, level);
      return true;
    }
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
      PushBlock(node, frame, BlockStyle::kPre);
      // Blocks nested inside inherit this, since PushBlock copies the block around them.
      blocks_.back().pre = true;
      return true;
    case GUMBO_TAG_BLOCKQUOTE:
      PushBlock(node, frame, BlockStyle::kBlockquote);
      // Added to the inherited indent: a quotation inside a quotation stands at 1440 twips.
      blocks_.back().indent = std::min(blocks_.back().indent + kIndentStep, kMaxIndent);
      return true;
    case GUMBO_TAG_DT:
      PushBlock(node, frame, BlockStyle::kTerm);
      return true;
    case GUMBO_TAG_DD:
      PushBlock(node, frame, BlockStyle::kDefinition);
      blocks_.back().indent = std::min(blocks_.back().indent + kIndentStep, kMaxIndent);
      return true;
    case GUMBO_TAG_CAPTION:
      // A caption met after the table's first row cannot stand as a plain paragraph between rows,
      // so it gets a row of its own with one cell across all columns. Counting that cell makes
      // TextAllowed accept the caption's text. A caption before the rows comes out as a paragraph
      // ahead of TABLE_START, because the table starts late.
      if (!tables_.empty() && tables_.back().started && tables_.back().cells == 0) {
        queue_.Table(TABLE_ROW_START, 0, 0, 0);
        queue_.Table(TABLE_CELL_START, tables_.back().columns, 1, 0);
        ++tables_.back().cells;
        PushBlock(node, frame, BlockStyle::kCaption);
        frame.kind = Kind::kLateCaption;
        return true;
      }
      PushBlock(node, frame, BlockStyle::kCaption);
      return true;
    case GUMBO_TAG_FIGCAPTION:
      PushBlock(node, frame, BlockStyle::kFigureCaption);
      return true;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_DIR:
      EndParagraph();
      StartList(node);
      frame.kind = Kind::kList;
      return true;
    case GUMBO_TAG_LI:
      StartItem(node);
      // StartItem pushed a block, which Leave pops for this kind.
      frame.kind = Kind::kItem;
      return true;
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      EnterTablePart(node, frame);
      return true;
    case GUMBO_TAG_BR:
      if (TextAllowed()) {
        EnsureParagraph();
        // Waiting text goes out first so that it stands before the break. Blanks after the break
        // are dropped, as lastWasSpace_ claims one was just written.
        FlushText();
        queue_.LineBreak();
        lastWasSpace_ = true;
      }
      return false;
    case GUMBO_TAG_HR:
      EndParagraph();
      if (TextAllowed()) SoleParagraph(BREAK_RULE);
      return false;
    case GUMBO_TAG_IMG:
      Image(node);
      return false;
    case GUMBO_TAG_A: {
      const char *href = AttributeOf(node, "href");
      const std::string target = href ? context_.hooks.ResolveHref(href) : std::string();
      // An entry of -1 stands for an anchor without a usable address. It is pushed all the same,
      // because Leave pops one entry for each anchor.
      links_.push_back(target.empty() || target.size() > kit::kMaxNameBytes ? -1
                                                                            : context_.names.IdOf(target));
      frame.kind = Kind::kLink;
      return true;
    }
    case GUMBO_TAG_RUBY:
      if (TextAllowed()) {
        EnsureParagraph();
        FlushText();
        queue_.Inline(INLINE_RUBY);
        // Set only when the start token went out; Leave then queues an end only for a ruby that
        // was started.
        frame.kind = Kind::kRuby;
      }
      return true;
    case GUMBO_TAG_RT:
      FlushText();
      if (paragraphOpen_) queue_.Inline(INLINE_RUBY_TEXT);
      return true;
    default:
      break;
  }
  if (IsContainer(tag)) {
    const BlockStyle around = blocks_.back().style;
    const bool heading = around >= BlockStyle::kHeading1 && around <= BlockStyle::kHeading6;
    // A container usually keeps the style around it, so a div in a list item is still list text. A
    // P inside a heading is the exception and becomes an ordinary paragraph.
    PushBlock(node, frame, heading && tag == GUMBO_TAG_P ? BlockStyle::kParagraph : around);
    return true;
  }
  int32_t bit = AttributeBitOf(tag);
  // Right-to-left counts as a character attribute only on an inline element that has no attribute
  // of its own.
  if (!bit && DirectionOf(node) == SX_PDIR_RTL) bit = ATTR_RTL;
  if (bit) {
    frame.kind = Kind::kInline;
    frame.attribute = bit;
    // Counted rather than just set, so that in "<b>a<b>b</b>c</b>" the inner end takes the count
    // from 2 to 1 and "c" stays bold. No token is queued yet; EnsureFormat does that when text
    // arrives.
    ++attributeCounts_[BitIndex(bit)];
    wantedAttributes_ |= bit;
  }
  return true;
}

// Undoes what EnterElement recorded in the frame. Open paragraphs are ended before their block or
// list is popped, so they close while their own state is still in force.
void TreeWalk::Leave(const Frame &frame) {
  switch (frame.kind) {
    case Kind::kInline: {
      const size_t at = BitIndex(frame.attribute);
      if (--attributeCounts_[at] == 0) wantedAttributes_ &= ~frame.attribute;
      break;
    }
    case Kind::kLink:
      links_.pop_back();
      // The link may have no start in the open paragraph, either because it held no text or
      // because a paragraph ended inside it and cleared linkEmitted_. No end is queued then.
      if (linkEmitted_ && paragraphOpen_) {
        FlushText();
        queue_.LinkEnd();
      }
      linkEmitted_ = false;
      break;
    case Kind::kRuby:
      if (paragraphOpen_) {
        FlushText();
        queue_.Inline(INLINE_RUBY_END);
      }
      break;
    case Kind::kList:
      EndParagraph();
      lists_.pop_back();
      break;
    case Kind::kItem:
      EndParagraph();
      // An item without text never used its label; dropping it here keeps it from the paragraph
      // that follows the list.
      label_.reset();
      blocks_.pop_back();
      break;
    case Kind::kTable:
    case Kind::kRow:
    case Kind::kCell:
      LeaveTablePart(frame);
      break;
    case Kind::kLateCaption:
      EndParagraph();
      queue_.Table(TABLE_CELL_END, 0);
      queue_.Table(TABLE_ROW_END, 0);
      --tables_.back().cells;
      blocks_.pop_back();
      break;
    case Kind::kBlock:
      EndParagraph();
      blocks_.pop_back();
      break;
    default:
      break;
  }
}

// Opens a block that starts as a copy of the one around it, so indent, alignment, direction and
// pre carry inwards unless the element overrides them. The open paragraph ends first, under the
// old block. A caller that replaces frame.kind must choose a kind for which Leave pops the block.
void TreeWalk::PushBlock(const GumboNode *node, Frame &frame, BlockStyle style) {
  EndParagraph();
  Block block = blocks_.back();
  block.style = style;
  if (const auto direction = DirectionOf(node)) block.direction = *direction;
  if (const auto alignment = AlignmentOf(node)) block.alignment = *alignment;
  blocks_.push_back(block);
  frame.kind = Kind::kBlock;
}

void TreeWalk::StartList(const GumboNode *node) {
  List list;
  list.ordered = TagOf(node) == GUMBO_TAG_OL;
  list.id = nextListId_++;
  if (list.ordered) {
    list.format = ListFormat(AttributeOf(node, "type"));
    const bool reversed = AttributeOf(node, "reversed") != nullptr;
    list.step = reversed ? -1 : 1;
    if (const auto start = Integer(AttributeOf(node, "start"))) {
      // A start attribute wins over the count made for a reversed list.
      list.next = std::clamp<int64_t>(*start, -kMaxListNumber, kMaxListNumber);
    } else if (reversed) {
      int64_t items = 0;
      const GumboVector &children = ChildrenOf(node);
      for (size_t i = 0; i < children.length; ++i) {
        // Only direct children count, not the items of nested lists. Three items give a start of
        // 3, and the list runs 3, 2, 1.
        if (TagOf(static_cast<const GumboNode *>(children.data[i])) == GUMBO_TAG_LI) ++items;
      }
      list.next = items;
    }
  }
  lists_.push_back(list);
}

// Prepares the label but queues nothing: EnsureParagraph writes it with the item's first
// paragraph, so later paragraphs of the item have none.
void TreeWalk::StartItem(const GumboNode *node) {
  Frame ignored{node};
  PushBlock(node, ignored, BlockStyle::kListItem);
  Label label;
  static const char *const kBullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};
  // Ordered lists count towards the depth as well. Bullets repeat after three levels, and the
  // level stops at 8. An item outside a list gets depth 0 and list id 0.
  const size_t depth = lists_.empty() ? 0 : lists_.size() - 1;
  label.level = static_cast<uint8_t>(std::min<size_t>(depth, 8));
  if (lists_.empty() || !lists_.back().ordered) {
    label.text = kBullets[depth % 3];
    label.list = lists_.empty() ? 0 : lists_.back().id;
  } else {
    List &list = lists_.back();
    if (const auto value = Integer(AttributeOf(node, "value"))) {
      // A value attribute renumbers from here on: after value="5" the next item is 6, or 4 in a
      // reversed list.
      list.next = std::clamp<int64_t>(*value, -kMaxListNumber, kMaxListNumber);
    }
    const int64_t number = list.next;
    list.next = std::clamp<int64_t>(number + list.step, -kMaxListNumber, kMaxListNumber);
    label.kind = LIST_ORDERED;
    label.list = list.id;
    // Zero and negative numbers have no letter or Roman form, so they are written in decimal. The
    // numeric field is unsigned and holds 0 for them: an item numbered -2 has the text "-2." and
    // the number 0.
    label.format = number > 0 ? list.format : static_cast<uint8_t>(LIST_FORMAT_DECIMAL);
    label.number = static_cast<uint32_t>(std::max<int64_t>(number, 0));
    label.text = FormatNumber(number, label.format) + ".";
  }
  label_ = std::move(label);
}

// Turns the index's plan of rows and cells into tokens. A table only notes its state here;
// TABLE_START waits for its first planned row or cell.
void TreeWalk::EnterTablePart(const GumboNode *node, Frame &frame) {
  const GumboTag tag = TagOf(node);
  const PageIndex &index = context_.index;
  if (tag == GUMBO_TAG_TABLE) {
    EndParagraph();
    TableState table;
    table.columns = index.ColumnsOf(node);
    const char *border = AttributeOf(node, "border");
    table.bordered = border && *border && std::string_view(border) != "0";
    tables_.push_back(table);
    PushBlock(node, frame, BlockStyle::kParagraph);
    frame.kind = Kind::kTable;
    return;
  }
  // Without an enclosing table or any columns no table tokens are queued; cells become plain
  // paragraphs.
  if (tables_.empty() || tables_.back().columns == 0) {
    if (tag != GUMBO_TAG_TR) PushBlock(node, frame, BlockStyle::kParagraph);
    return;
  }
  if (tag == GUMBO_TAG_TR) {
    const RowPlan *row = index.RowAt(node);
    if (!row) return;
    EnsureTableStarted();
    queue_.Table(TABLE_ROW_START, 0, 0, row->header ? TABLE_FLAG_HEADER : 0);
    frame.kind = Kind::kRow;
    return;
  }
  const CellPlan *cell = index.CellAt(node);
  if (!cell) return;  // a cell beyond the table's last column: left out
  EnsureTableStarted();
  // Empty cells with a row count of 0 fill the spans the index planned ahead of this cell, so they
  // must be queued before it.
  for (const uint32_t span : cell->coveredBefore) {
    queue_.Table(TABLE_CELL_START, span, 0, 0);
    queue_.Table(TABLE_CELL_END, 0);
  }
  TableState &table = tables_.back();
  queue_.Table(TABLE_CELL_START, cell->span, cell->rows, table.bordered ? TABLE_FLAG_BORDERED : 0);
  ++table.cells;
  PushBlock(node, frame, tag == GUMBO_TAG_TH ? BlockStyle::kHeaderCell : BlockStyle::kDataCell);
  // A table inside a quotation does not repeat the quotation's indent within its cells.
  blocks_.back().indent = 0;
  frame.kind = Kind::kCell;
}

void TreeWalk::LeaveTablePart(const Frame &frame) {
  // The last paragraph has to end before the token that closes its cell, row or table.
  EndParagraph();
  switch (frame.kind) {
    case Kind::kCell:
      queue_.Table(TABLE_CELL_END, 0);
      --tables_.back().cells;
      blocks_.pop_back();
      break;
    case Kind::kRow:
      if (const RowPlan *row = context_.index.RowAt(frame.node)) {
        for (const uint32_t span : row->coveredAfter) {
          queue_.Table(TABLE_CELL_START, span, 0, 0);
          queue_.Table(TABLE_CELL_END, 0);
        }
      }
      queue_.Table(TABLE_ROW_END, 0);
      break;
    default:  // the table
      // A table whose start was never queued gets no end either.
      if (tables_.back().started) queue_.Table(TABLE_END, 0);
      tables_.pop_back();
      blocks_.pop_back();
      break;
  }
}

// Called before each row and cell; only the first call queues the start. The paragraph is ended
// first, so text or a caption in front of the rows stays outside the table.
void TreeWalk::EnsureTableStarted() {
  EndParagraph();
  TableState &table = tables_.back();
  if (table.started) return;
  table.started = true;
  queue_.Table(TABLE_START, table.columns, 0, table.bordered ? TABLE_FLAG_BORDERED : 0);
}

// Queues a picture found through the hooks, or hands a web address to RemoteImage. A picture
// without src, or one the hooks refuse, leaves no trace, not even its alt text.
void TreeWalk::Image(const GumboNode *node) {
  if (!TextAllowed()) return;
  const char *src = AttributeOf(node, "src");
  const char *altText = AttributeOf(node, "alt");
  const std::string alt(
      kit::Utf8Prefix(altText ? Trimmed(altText) : std::string_view(), kit::kMaxAltTextBytes));
  if (!src) return;
  if (IsWebAddress(src)) {
    RemoteImage(Trimmed(src), alt);
    return;
  }
  const auto target = context_.hooks.ResolveImage(src);
  if (!target || target->name.empty() || target->name.size() > kit::kMaxNameBytes) return;
  EnsureParagraph();
  // Opened before the picture is queued, so that a picture inside an anchor belongs to the link.
  EnsureLink();
  FlushText();
  queue_.Image(target->name, Twips(AttributeOf(node, "width")), Twips(AttributeOf(node, "height")),
               target->flags, alt);
  atStart_ = false;
  lastWasSpace_ = false;
}

// A picture on the web is never fetched: it stays a link to its address,
// shown by its alt text.
void TreeWalk::RemoteImage(std::string_view src, std::string_view alt) {
  const std::string_view shown = alt.empty() ? src : alt;
  // Inside a working link the text simply joins that link, since a second one cannot be opened
  // within it. An address too long for the name table leaves plain text.
  if ((!links_.empty() && links_.back() >= 0) || src.size() > kit::kMaxNameBytes) {
    Text(shown);
    return;
  }
  // A temporary entry makes Text open the link by the same path as an anchor. If no text came out,
  // linkEmitted_ is still false and no end is queued.
  links_.push_back(context_.names.IdOf(std::string(src)));
  Text(shown);
  links_.pop_back();
  if (linkEmitted_) {
    FlushText();
    queue_.LinkEnd();
    linkEmitted_ = false;
  }
}

// The word struct is needed because this method's name hides the type of the same name inside the
// class.
void TreeWalk::NoteReference(const struct NoteReference &reference) {
  if (!TextAllowed()) return;
  EnsureParagraph();
  // Brings the attributes up to date first, so the mark takes the formatting in force around it,
  // such as superscript.
  EnsureFormat();
  FlushText();
  queue_.NoteField(reference.kind == 0 ? FIELD_NOTE1 : FIELD_NOTE2, reference.id);
  atStart_ = false;
  lastWasSpace_ = false;
}

// A target met between paragraphs waits in targets_ for the next one; inside a paragraph it is
// queued at once, after the text before it. The extra byte in the length check is the "#" that the
// registered name carries.
void TreeWalk::Target(const char *id) {
  const std::string name = context_.hooks.TargetName(id);
  if (name.empty() || name.size() + 1 > kit::kMaxNameBytes) return;
  if (!paragraphOpen_) {
    targets_.push_back(name);
    return;
  }
  FlushText();
  queue_.LinkTarget(static_cast<uint32_t>(context_.names.IdOf("#" + name)), name);
}

// The select waits for the paragraph that text comes to next: an id on a
// block (a section around its heading) tags the block's first paragraph,
// not the one that ends where the block starts.
void TreeWalk::SelectOutline(uint32_t entry) { pendingSelect_ = entry; }

void TreeWalk::HeadingOutline(const GumboNode *node, int level) {
  // The hook also learns whether an outline entry is already waiting for this paragraph. If it
  // returns an entry, that entry's number replaces the waiting one.
  const auto entry = context_.hooks.HeadingOutline(level, pendingSelect_ != 0);
  if (!entry) return;
  queue_.OutlineEntry(entry->level, 0, TextOf(node, kit::kMaxNameBytes));
  SelectOutline(entry->number);
}

// In a started table, text has a place only inside an open cell, so blanks and stray text between
// rows and cells are dropped. Before the table starts text is accepted and comes out ahead of it.
bool TreeWalk::TextAllowed() const {
  return tables_.empty() || !tables_.back().started || tables_.back().cells > 0;
}

void TreeWalk::Text(std::string_view text) {
  if (!TextAllowed() || text.empty()) return;
  if (blocks_.back().pre) {
    size_t from = 0;
    // Runs one step past the end so that the last piece is written too. Line feeds and tabs become
    // tokens and carriage returns vanish: "a\r\nb" gives "a", a line break, "b".
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] != '\n' && text[i] != '\t' && text[i] != '\r') continue;
      if (i > from) AppendText(text.substr(from, i - from));
      if (i < text.size() && text[i] != '\r') {
        EnsureParagraph();
        FlushText();
        if (text[i] == '\n') {
          queue_.LineBreak();
        } else {
          queue_.Tab();
        }
        atStart_ = false;
      }
      from = i + 1;
    }
    return;
  }
  // Blanks collapse to one space, and none starts a paragraph.
  std::string kept;
  kept.reserve(text.size());
  // The state carries over from the previous text node, so "a " followed by " b" in another
  // element gives "a b" with one space.
  bool space = lastWasSpace_;
  bool start = !paragraphOpen_ || atStart_;
  for (const char c : text) {
    if (IsBlank(c)) {
      if (start || space) continue;
      kept += ' ';
      space = true;
    } else {
      kept += c;
      space = false;
      start = false;
    }
  }
  // Blanks between blocks end here and open no paragraph.
  if (kept.empty()) return;
  AppendText(kept);
  // Set after AppendText, which resets it to false.
  lastWasSpace_ = space;
}

// Paragraph, formatting and link are brought up to date before the text is added; the latter two
// flush older text first, so it keeps the state it was written under.
void TreeWalk::AppendText(std::string_view text) {
  EnsureParagraph();
  EnsureFormat();
  EnsureLink();
  pendingText_.append(text);
  atStart_ = false;
  lastWasSpace_ = false;
  while (pendingText_.size() >= kMaxRunText) {
    std::string_view piece = kit::Utf8Prefix(pendingText_, kMaxRunText);
    // If no prefix is returned, the text is cut at the byte limit instead; otherwise nothing would
    // be erased and the loop would not end.
    if (piece.empty()) piece = std::string_view(pendingText_).substr(0, kMaxRunText);
    queue_.TextRun(piece);
    pendingText_.erase(0, piece.size());
  }
}

// Opens a paragraph if none is open and queues what was waiting for it: format, style, note mark,
// list label, link targets and outline select, in that order and before any text. Each waiting
// item is cleared once written, so the next paragraph does not repeat it.
void TreeWalk::EnsureParagraph() {
  if (paragraphOpen_) {
    // A select that arrived while the paragraph was already open is queued at the current place,
    // after the text before it.
    if (pendingSelect_) {
      FlushText();
      queue_.OutlineSelect(pendingSelect_);
      pendingSelect_ = 0;
    }
    return;
  }
  paragraphOpen_ = true;
  atStart_ = true;
  lastWasSpace_ = false;
  linkEmitted_ = false;
  const Block &block = blocks_.back();
  const uint32_t flag = pageBreakPending_ ? SX_PFLAG_PAGE_BREAK_BEFORE : 0;
  pageBreakPending_ = false;
  const bool plain =
      flag == 0 && block.indent == 0 && block.direction == SX_PDIR_LTR && block.alignment == SX_ALIGN_LEFT;
  // A paragraph that is not plain always gets its format; a plain one only when the last format
  // differed. After a centred paragraph, the first left-aligned one is told so and those following
  // it are not.
  if (!plain || flag != emittedFlag_ || block.indent != emittedIndent_ ||
      block.alignment != emittedAlignment_ || block.direction != emittedDirection_) {
    queue_.ParagraphFormat(flag, block.indent, block.direction, block.alignment);
    emittedFlag_ = flag;
    emittedIndent_ = block.indent;
    emittedAlignment_ = block.alignment;
    emittedDirection_ = block.direction;
  }
  const int32_t style = context_.styles.NumberOf(block.style);
  if (style > 0) queue_.Style(STYLE_PARAGRAPH, style);
  if (markPending_) {
    queue_.NoteField(mark_.kind == 0 ? FIELD_NOTE1 : FIELD_NOTE2, mark_.id);
    markPending_ = false;
  }
  if (label_) {
    queue_.ListItem(label_->level, label_->kind, label_->list, label_->text, label_->format, label_->number);
    label_.reset();
  }
  for (const std::string &name : targets_) {
    queue_.LinkTarget(static_cast<uint32_t>(context_.names.IdOf("#" + name)), name);
  }
  targets_.clear();
  if (pendingSelect_) {
    queue_.OutlineSelect(pendingSelect_);
    pendingSelect_ = 0;
  }
}

// Works out the difference between wanted and written attributes when content arrives, so an empty
// "<b></b>" queues nothing. What was written stays in force across paragraphs; EndParagraph does
// not reset it.
void TreeWalk::EnsureFormat() {
  if (wantedAttributes_ == emittedAttributes_) return;
  FlushText();
  for (const int32_t bit : kAttributeBits) {
    const bool on = (wantedAttributes_ & bit) != 0;
    // ATTR_ON added to the bit switches the attribute on; the bare bit switches it off.
    if (on != ((emittedAttributes_ & bit) != 0)) queue_.CharAttribute(on ? ATTR_ON + bit : bit);
  }
  emittedAttributes_ = wantedAttributes_;
}

// Opens the innermost link when its first content arrives. A link that spans several paragraphs is
// started again in each, because EndParagraph clears linkEmitted_.
void TreeWalk::EnsureLink() {
  if (linkEmitted_ || links_.empty() || links_.back() < 0) return;
  FlushText();
  queue_.LinkStart(links_.back());
  linkEmitted_ = true;
}

// Writes the waiting text as one run. AppendText always leaves less than kMaxRunText, so no split
// is needed here. Must be called before any other token is queued in a paragraph, or that token
// would overtake the text.
void TreeWalk::FlushText() {
  if (pendingText_.empty()) return;
  queue_.TextRun(pendingText_);
  pendingText_.clear();
}

void TreeWalk::EndParagraph() {
  if (!paragraphOpen_) return;
  // A collapsed blank at the end of a block would otherwise remain as a trailing space.
  if (!pendingText_.empty() && pendingText_.back() == ' ') pendingText_.pop_back();
  FlushText();
  queue_.ParagraphEnd();
  paragraphOpen_ = false;
  linkEmitted_ = false;
  atStart_ = true;
  lastWasSpace_ = false;
}

// Writes a paragraph that holds nothing but a break; the caller has ended the previous paragraph.
void TreeWalk::SoleParagraph(uint8_t breakKind) {
  EnsureParagraph();
  FlushText();
  queue_.Break(breakKind);
  EndParagraph();
}

}  // namespace html
