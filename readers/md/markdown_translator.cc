/*
 * Turns the parser's block, span and text events into tokens on queue_. Blocks mostly just record
 * state; a paragraph opens when its first content arrives, so its style, note mark and list label
 * come from the state at that moment. Text gathers in pending_ and is flushed before a token that
 * must follow it, which keeps the order of the document. Link targets and headings meet through
 * ids in the shared name table, and note ids through the shared NoteOrder. Finish comes after the
 * last event.
 */
#include "readers/md/markdown_translator.h"

#include <algorithm>
#include <cstring>

#include "readers/common/limits.h"
#include "readers/md/entities.h"
#include "readers/md/image_paths.h"
#include "sectex/tokens.h"
#include "slug/heading_slug.h"

namespace md {
namespace {

// One text run stays well inside a chunk of the caller's reads.
constexpr size_t kMaxRunBytes = 2048;

// An attribute's text with its character references resolved.
std::string AttributeText(const MD_ATTRIBUTE &attribute) {
  std::string out;
  if (!attribute.text) return out;
  // The offsets end with one equal to size, so reading entry i + 1 stays in range. "a&amp;b" has
  // the offsets 0, 1, 6, 7 and gives the pieces "a", "&amp;" and "b".
  for (size_t i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
    const MD_OFFSET start = attribute.substr_offsets[i];
    const std::string_view piece(attribute.text + start, attribute.substr_offsets[i + 1] - start);
    switch (attribute.substr_types[i]) {
      case MD_TEXT_ENTITY:
        AppendEntity(piece, out);
        break;
      case MD_TEXT_NULLCHAR:
        AppendUtf8(0xFFFD, out);
        break;
      default:
        out.append(piece);
    }
  }
  return out;
}

uint8_t AlignmentOf(MD_ALIGN align) {
  switch (align) {
    case MD_ALIGN_CENTER:
      return SX_ALIGN_CENTER;
    case MD_ALIGN_RIGHT:
      return SX_ALIGN_RIGHT;
    default:
      return SX_ALIGN_LEFT;
  }
}

// The name of an anchor's opening tag, <a id="NAME"> or <a name='NAME'>,
// or "" for any other markup.
std::string AnchorName(std::string_view tag) {
  // find_first_not_of answers npos when nothing but blanks is left; min turns that into the whole
  // length, which remove_prefix can take.
  const auto skipBlanks = [&] { tag.remove_prefix(std::min(tag.find_first_not_of(" \t"), tag.size())); };
  // The length is tested before tag[2] is read. The blank there tells "<a id=" from longer tag
  // names such as "<abbr>".
  if (tag.rfind("<a", 0) != 0 || tag.size() < 4 || (tag[2] != ' ' && tag[2] != '\t')) return {};
  tag.remove_prefix(2);
  skipBlanks();
  if (tag.rfind("id=", 0) == 0) {
    tag.remove_prefix(3);
  } else if (tag.rfind("name=", 0) == 0) {
    tag.remove_prefix(5);
  } else {
    return {};
  }
  if (tag.empty() || (tag.front() != '"' && tag.front() != '\'')) return {};
  // The closing quote must be the same character as the opening one. In "top"> it is found at 4,
  // so the name is the three bytes from 1; a close at 1 would mean an empty name.
  const size_t close = tag.find(tag.front(), 1);
  if (close == std::string_view::npos || close == 1 || close > kit::kMaxNameBytes) return {};
  const std::string_view name = tag.substr(1, close - 1);
  tag.remove_prefix(close + 1);
  skipBlanks();
  // Another attribute after the name, such as an href, makes the tag ordinary markup.
  return tag == ">" ? std::string(name) : std::string();
}

}  // namespace

// Ids follow the order of the calls, not of the definitions. If the second definition is asked for
// first, definitions_ becomes {2} and its id is 1; asking for the first then gives {2, 1} and id
// 2. NoteOf(1) reads 2 back and returns footnotes[1].
int32_t NoteOrder::IdOf(std::string_view label) {
  const auto found = scan_.footnoteIds.find(FoldLabel(label));
  if (found == scan_.footnoteIds.end()) return 0;
  const auto known = ids_.find(found->second);
  if (known != ids_.end()) return known->second;
  definitions_.push_back(found->second);
  const auto id = static_cast<int32_t>(definitions_.size());
  ids_.emplace(found->second, id);
  return id;
}

const Footnote *NoteOrder::NoteOf(int32_t id) {
  if (id < 1 || static_cast<size_t>(id) > definitions_.size()) return nullptr;
  return &scan_.footnotes[static_cast<size_t>(definitions_[static_cast<size_t>(id) - 1] - 1)];
}

MarkdownTranslator::MarkdownTranslator(const TranslationContext &context, kit::TokenQueue &queue,
                                       int32_t noteId)
    : context_(context), queue_(queue), noteId_(noteId), markPending_(noteId != 0) {}

// The order of the tests matters: a code block keeps its style inside a quote, and a heading in a
// quote or list falls through to quote or normal. IsSection implies heading_ is 1 to 6, so the
// index stays within the six styles.
int32_t MarkdownTranslator::ParagraphStyle() const {
  const StyleNumbers &styles = context_.styles;
  if (codeBlock_) return codeStyle_;
  if (IsSection()) return styles.heading[heading_ - 1];
  if (quoteDepth_ > 0) return styles.quote;
  return styles.normal;
}

// Opens the paragraph at its first content and does nothing if one is open, so callers may call it
// freely before they queue anything. The note mark and the item's label are each written once, by
// the first paragraph that finds them pending.
void MarkdownTranslator::StartParagraph() {
  if (paragraphOpen_) return;
  paragraphOpen_ = true;
  const uint8_t alignment = inTable_ ? cellAlignment_ : static_cast<uint8_t>(SX_ALIGN_LEFT);
  // Alignment carries over between paragraphs, so it is sent on a change: the first left-aligned
  // paragraph after a centred cell sends one to go back.
  if (alignment != emittedAlignment_) {
    queue_.ParagraphFormat(0, 0, SX_PDIR_LTR, alignment);
    emittedAlignment_ = alignment;
  }
  const int32_t style = ParagraphStyle();
  if (style > 0) queue_.Style(STYLE_PARAGRAPH, style);
  if (IsSection()) queue_.OutlineLevel(heading_);
  if (markPending_) {
    markPending_ = false;
    queue_.NoteField(FIELD_NOTE1, noteId_);
  }
  if (itemPending_ && !lists_.empty()) {
    itemPending_ = false;
    const List &list = lists_.back();
    // The outermost list is level 0, so two open lists give level 1; the cap keeps deep nesting
    // within a byte.
    const auto level = static_cast<uint8_t>(std::min<size_t>(lists_.size() - 1, 255));
    if (list.ordered) {
      queue_.ListItem(level, LIST_ORDERED, list.id, std::to_string(list.number) + ".", LIST_FORMAT_DECIMAL,
                      list.number);
    } else {
      queue_.ListItem(level, LIST_BULLET, list.id, "\u2022", LIST_FORMAT_BULLET, 0);
    }
    pending_.append(taskBox_);
    scanFrom_ = pending_.size();
    taskBox_.clear();
  }
}

void MarkdownTranslator::EndParagraph() {
  if (!paragraphOpen_) return;
  FlushText();
  // Links still open end before their paragraph does. LeaveSpan therefore has to expect an empty
  // links_.
  while (!links_.empty()) {
    if (links_.back().opened) queue_.LinkEnd();
    links_.pop_back();
  }
  queue_.ParagraphEnd();
  paragraphOpen_ = false;
  pendingLineEnds_ = 0;
}

// Writes pending_ as runs of at most 2048 bytes, cut between UTF-8 characters. It does not open a
// paragraph; callers see to that first. The view points into pending_, which must stay unchanged
// until the loop ends.
void MarkdownTranslator::FlushText() {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    std::string_view run = kit::Utf8Prefix(rest, kMaxRunBytes);
    if (run.empty()) run = rest.substr(0, 1);  // a stray byte; the host's conversion replaces it
    queue_.TextRun(run);
    rest.remove_prefix(run.size());
  }
  pending_.clear();
  scanFrom_ = 0;
}

// "[^label]" of a defined footnote in the body's ordinary text becomes the
// note's reference; the reference may reach us in pieces, so an open "[^"
// stays pending until the next piece.
void MarkdownTranslator::FindNoteReferences() {
  while (true) {
    const size_t open = pending_.find("[^", scanFrom_);
    if (open == std::string::npos) {
      // The last byte is looked at again next time, since it may be a "[" whose "^" comes with the
      // next piece: "see [" leaves scanFrom_ at 4.
      scanFrom_ = pending_.empty() ? 0 : pending_.size() - 1;
      return;
    }
    const size_t close = pending_.find(']', open + 2);
    if (close == std::string::npos) {
      // The 3 counts "[^" and "]". Once more than the longest label could need has gathered
      // without a "]", the opening is given up as text.
      scanFrom_ = pending_.size() - open > kMaxFootnoteLabel + 3 ? pending_.size() : open;
      return;
    }
    const int32_t id = context_.notes.IdOf(std::string_view(pending_).substr(open + 2, close - open - 2));
    if (id == 0) {
      // Continues just behind the "[^", so a reference inside the failed one is still found: in
      // "[^a[^b]" the label "a[^b" is not defined, but the next round finds "[^b]".
      scanFrom_ = open + 2;
      continue;
    }
    // The rest is copied before the flush clears pending_. "x[^1]y" is written as the run "x" and
    // the note field, and "y" becomes pending text to scan from its start.
    const std::string after = pending_.substr(close + 1);
    pending_.resize(open);
    FlushText();
    queue_.NoteField(FIELD_NOTE1, id);
    pending_ = after;
    scanFrom_ = 0;
  }
}

void MarkdownTranslator::AddText(std::string_view text) {
  if (imageDepth_ > 0) {
    // The limit is tested before appending, so the last piece may pass it; EndImage cuts the text
    // to length.
    if (alt_.size() < kit::kMaxAltTextBytes) alt_.append(text);
    return;
  }
  StartParagraph();
  pending_.append(text);
  // Kept apart from pending_, which may be flushed in the middle of a heading, for instance by an
  // attribute, while the anchor needs the whole title.
  if (heading_ > 0 && noteId_ == 0 && headingText_.size() <= kit::kMaxNameBytes) headingText_.append(text);
  if (pending_.size() > 4 * kMaxRunBytes) {
    // Long text goes out in runs; an open reference is kept.
    const size_t keep = std::min(pending_.size() - scanFrom_, kMaxFootnoteLabel + 3);
    const std::string tail = pending_.substr(pending_.size() - keep);
    pending_.resize(pending_.size() - keep);
    FlushText();
    pending_ = tail;
  }
}

// Line ends are counted and written when more text follows, also across calls. "a\n\nb\n" gives
// "a", two line breaks and "b"; the last line end is still counted when EndParagraph resets it.
void MarkdownTranslator::AddCodeText(std::string_view text) {
  StartParagraph();
  for (size_t start = 0; start < text.size();) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string_view::npos ? text.size() : newline;
    if (end > start) {
      if (pendingLineEnds_ > 0) {
        FlushText();
        for (; pendingLineEnds_ > 0; --pendingLineEnds_) queue_.LineBreak();
      }
      pending_.append(text.substr(start, end - start));
    }
    if (newline == std::string_view::npos) break;
    ++pendingLineEnds_;  // written only before more text: the block's last line end is dropped
    start = newline + 1;
  }
  scanFrom_ = pending_.size();
  if (pending_.size() > kMaxRunBytes) FlushText();
}

// A heading's explicit id, "Title {#id}", as the extended dialects write
// it: the id is the heading's link target rather than text.
bool MarkdownTranslator::TakeHeadingId() {
  if (pending_.size() < 4 || pending_.back() != '}') return false;
  const size_t open = pending_.rfind("{#");
  // Refuses an empty id: in "{#}" open + 3 equals the size.
  if (open == std::string::npos || open + 3 >= pending_.size()) return false;
  const std::string id = pending_.substr(open + 2, pending_.size() - open - 3);
  if (id.size() > kit::kMaxNameBytes || id.find_first_of(" \t{}") != std::string::npos) return false;
  // In "Title {#intro}" open is 6 and the id is the 5 bytes from 8; the blanks before the brace go
  // too, leaving "Title". With open at 0 the search would keep the "{" itself, so that case is
  // cleared below.
  pending_.resize(pending_.find_last_not_of(' ', open == 0 ? 0 : open - 1) + 1);
  if (open == 0) pending_.clear();
  StartParagraph();
  FlushText();
  // The name includes the "#", as a link's href does, so "#intro" in a link gets the same id as
  // this target.
  const int32_t target = context_.names.IdOf("#" + id);
  queue_.LinkTarget(static_cast<uint32_t>(target), id);
  // The answer is not needed: the call marks the name as taken, so a later title with the same
  // slug gets a number.
  TakeAnchor(target);
  return true;
}

// Links in Markdown point at headings by the anchors GitHub gives them, so
// every heading of the body (sections, and headings in quotes and lists
// alike, as GitHub counts them) is a link target under that name.
void MarkdownTranslator::AddHeadingAnchor() {
  const std::string base = sectex::slug::GitHubSlug(headingText_);
  headingText_.clear();
  // Leaves room for the suffix: a dash and an int's up to 10 digits need 11 bytes.
  if (base.size() > kit::kMaxNameBytes - 16) return;
  std::string anchor = base;
  int32_t id = context_.names.IdOf("#" + anchor);
  if (!TakeAnchor(id)) {
    // The count is kept under the plain title's id, so three headings "Intro" become "intro",
    // "intro-1" and "intro-2". The loop also steps over a numbered name another heading took, such
    // as "intro-1" from the title "Intro 1".
    int &repeats = anchorRepeats_[id];
    do {
      anchor = base + "-" + std::to_string(++repeats);
      id = context_.names.IdOf("#" + anchor);
    } while (!TakeAnchor(id));
  }
  // The first heading with an empty slug takes the bare "#" but gets no target; the next one
  // becomes "-1".
  if (anchor.empty()) return;
  StartParagraph();
  FlushText();
  queue_.LinkTarget(static_cast<uint32_t>(id), anchor);
}

bool MarkdownTranslator::TakeAnchor(int32_t nameId) {
  const auto index = static_cast<size_t>(nameId);
  if (index >= anchorTaken_.size()) anchorTaken_.resize(index + 1);
  if (anchorTaken_[index]) return false;
  anchorTaken_[index] = true;
  return true;
}

// A held opening tag that no "</a>" followed is text after all.
void MarkdownTranslator::ReleaseHeldAnchor() {
  const std::string tag = std::move(heldAnchor_);
  // A moved-from string may hold anything, and a tag left here would be released a second time.
  heldAnchor_.clear();
  AddText(tag);
  scanFrom_ = pending_.size();
}

// The flush comes first so that text already gathered keeps the attributes it was read with.
// Inside an image both the start and the end are dropped, as alt text has no formatting.
void MarkdownTranslator::Attribute(int32_t bit, bool on) {
  if (imageDepth_ > 0) return;
  StartParagraph();
  FlushText();
  queue_.CharAttribute(on ? ATTR_ON + bit : bit);
}

void MarkdownTranslator::OpenLink(const std::string &target) {
  // Links do not nest in the tokens. A link that is nested or has an unusable target is still
  // pushed, with opened false, so that its end pops its own entry and queues no LinkEnd.
  const bool nested = std::any_of(links_.begin(), links_.end(), [](const Link &link) { return link.opened; });
  const bool opened = !nested && !target.empty() && target.size() <= kit::kMaxNameBytes &&
                      target.find('\0') == std::string::npos;
  StartParagraph();
  if (opened) {
    FlushText();
    const int32_t id = context_.names.IdOf(target);
    queue_.LinkStart(id);
  }
  links_.push_back({opened});
}

// A picture beside the document becomes an image; one on the web stays a
// link showing its alt text; any other is its alt text alone.
void MarkdownTranslator::EndImage() {
  const std::string alt = std::string(kit::Utf8Prefix(alt_, kit::kMaxAltTextBytes));
  const ImageTarget target = ClassifyImage(imageSource_);
  StartParagraph();
  if (target.kind == ImageTarget::kBeside) {
    FlushText();
    queue_.Image(target.name, 0, 0, 0, alt);
    return;
  }
  if (target.kind == ImageTarget::kRemote) {
    // Within another link this opens nothing, and the alt text becomes part of the outer link. A
    // picture without alt text shows its address.
    OpenLink(imageSource_);
    AddText(alt.empty() ? imageSource_ : alt);
    FlushText();
    if (links_.back().opened) queue_.LinkEnd();
    links_.pop_back();
    return;
  }
  AddText(alt);
}

// Blocks that hold text only end the previous paragraph and set state here. A held anchor is
// released before anything else, since it belongs to the text before the block.
int MarkdownTranslator::EnterBlock(MD_BLOCKTYPE type, void *detail) {
  ReleaseAnchor();
  switch (type) {
    case MD_BLOCK_QUOTE:
      EndParagraph();
      ++quoteDepth_;
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL: {
      EndParagraph();
      // The number is capped here, and LeaveBlock counts it up after each item.
      const uint32_t start =
          type == MD_BLOCK_OL
              ? std::min<uint32_t>(static_cast<MD_BLOCK_OL_DETAIL *>(detail)->start, kit::kMaxListStart)
              : 0;
      lists_.push_back({type == MD_BLOCK_OL, nextListId_++, start});
      break;
    }
    case MD_BLOCK_LI: {
      EndParagraph();
      itemPending_ = true;
      const auto *item = static_cast<MD_BLOCK_LI_DETAIL *>(detail);
      taskBox_.clear();
      // A mark other than a blank, "x" or "X", shows as the ticked box.
      if (item->is_task) taskBox_ = item->task_mark == ' ' ? "\u2610 " : "\u2612 ";
      break;
    }
    case MD_BLOCK_HR:
      EndParagraph();
      // The rule gets a paragraph to itself, closed at once so later text starts a new one.
      StartParagraph();
      queue_.Break(BREAK_RULE);
      EndParagraph();
      break;
    case MD_BLOCK_H:
      EndParagraph();
      // The clamp is what keeps heading_ - 1 a valid index for ParagraphStyle.
      heading_ = static_cast<int>(std::clamp(static_cast<MD_BLOCK_H_DETAIL *>(detail)->level, 1u, 6u));
      break;
    case MD_BLOCK_CODE: {
      EndParagraph();
      codeBlock_ = true;
      codeStyle_ = context_.styles.code;
      const auto *code = static_cast<MD_BLOCK_CODE_DETAIL *>(detail);
      const std::string language = CodeLanguage(AttributeText(code->info));
      const auto found = context_.styles.codeLanguage.find(language);
      if (found != context_.styles.codeLanguage.end()) codeStyle_ = found->second;
      break;
    }
    case MD_BLOCK_HTML:
      EndParagraph();
      codeBlock_ = true;
      // HTML blocks share the line handling of code but take the style of the text around them.
      codeStyle_ = quoteDepth_ > 0 ? context_.styles.quote : context_.styles.normal;
      break;
    case MD_BLOCK_P:
      // Nothing opens here: text in a tight list item comes without a paragraph block, so opening
      // is left to the text itself.
      EndParagraph();
      break;
    case MD_BLOCK_TABLE:
      EndParagraph();
      queue_.Table(TABLE_START, static_cast<MD_BLOCK_TABLE_DETAIL *>(detail)->col_count, 0,
                   TABLE_FLAG_BORDERED);
      inTable_ = true;
      break;
    case MD_BLOCK_THEAD:
      headerRows_ = true;
      break;
    case MD_BLOCK_TBODY:
      headerRows_ = false;
      break;
    case MD_BLOCK_TR:
      queue_.Table(TABLE_ROW_START, 0, 0, headerRows_ ? TABLE_FLAG_HEADER : 0);
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      queue_.Table(TABLE_CELL_START, 1, 1, 0);
      // Set before the cell's text arrives, because StartParagraph reads it when the cell's
      // paragraph opens.
      cellAlignment_ = AlignmentOf(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align);
      break;
    case MD_BLOCK_DOC:
      break;
  }
  return 0;
}

int MarkdownTranslator::LeaveBlock(MD_BLOCKTYPE type, void *) {
  ReleaseAnchor();
  switch (type) {
    case MD_BLOCK_QUOTE:
      EndParagraph();
      --quoteDepth_;
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      EndParagraph();
      lists_.pop_back();
      break;
    case MD_BLOCK_LI:
      // An empty item still shows its label.
      if (itemPending_) StartParagraph();
      EndParagraph();
      itemPending_ = false;
      // Lists inside the item have been popped by now, so back() is the item's own list. The
      // number stops at its largest value instead of wrapping to 0.
      if (!lists_.empty() && lists_.back().ordered && lists_.back().number < UINT32_MAX)
        ++lists_.back().number;
      break;
    case MD_BLOCK_H:
      // Both must run while the heading's paragraph is open, as the link target is written into
      // it. An explicit id takes the place of the generated anchor, and footnote headings get no
      // generated one.
      if (!TakeHeadingId() && noteId_ == 0) AddHeadingAnchor();
      headingText_.clear();
      EndParagraph();
      heading_ = 0;
      break;
    case MD_BLOCK_CODE:
    case MD_BLOCK_HTML:
      EndParagraph();
      codeBlock_ = false;
      break;
    case MD_BLOCK_P:
      EndParagraph();
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      // Every cell holds a paragraph, an empty one too.
      StartParagraph();
      EndParagraph();
      queue_.Table(TABLE_CELL_END, 0);
      break;
    case MD_BLOCK_TR:
      queue_.Table(TABLE_ROW_END, 0);
      break;
    case MD_BLOCK_TABLE:
      queue_.Table(TABLE_END, 0);
      inTable_ = false;
      break;
    default:
      break;
  }
  return 0;
}

int MarkdownTranslator::EnterSpan(MD_SPANTYPE type, void *detail) {
  ReleaseAnchor();
  switch (type) {
    case MD_SPAN_EM:
      Attribute(ATTR_ITALIC, true);
      break;
    case MD_SPAN_STRONG:
      Attribute(ATTR_BOLD, true);
      break;
    case MD_SPAN_DEL:
      Attribute(ATTR_STRIKE, true);
      break;
    case MD_SPAN_U:
      Attribute(ATTR_UNDERLINE, true);
      break;
    case MD_SPAN_A:
      // Links within alt text are passed over here and in LeaveSpan alike, so links_ stays
      // balanced.
      if (imageDepth_ == 0) {
        // A browser decodes a fragment before it looks for the id, so
        // "#%C3%A9t%C3%A9" reaches the heading "Été" as "#été" does.
        const std::string href = AttributeText(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
        OpenLink(href.rfind('#', 0) == 0 ? PercentDecoded(href) : href);
      }
      break;
    case MD_SPAN_IMG:
      // An image inside another's alt text adds its words to the outer one, whose source is kept.
      if (imageDepth_++ == 0) {
        imageSource_ = AttributeText(static_cast<MD_SPAN_IMG_DETAIL *>(detail)->src);
        alt_.clear();
      }
      break;
    case MD_SPAN_LATEXMATH:
      AddText("$");
      break;
    case MD_SPAN_LATEXMATH_DISPLAY:
      AddText("$$");
      break;
    case MD_SPAN_CODE:
    case MD_SPAN_WIKILINK:
      break;
  }
  return 0;
}

int MarkdownTranslator::LeaveSpan(MD_SPANTYPE type, void *) {
  ReleaseAnchor();
  switch (type) {
    case MD_SPAN_EM:
      Attribute(ATTR_ITALIC, false);
      break;
    case MD_SPAN_STRONG:
      Attribute(ATTR_BOLD, false);
      break;
    case MD_SPAN_DEL:
      Attribute(ATTR_STRIKE, false);
      break;
    case MD_SPAN_U:
      Attribute(ATTR_UNDERLINE, false);
      break;
    case MD_SPAN_A:
      if (imageDepth_ == 0 && !links_.empty()) {
        FlushText();
        if (links_.back().opened) queue_.LinkEnd();
        links_.pop_back();
      }
      break;
    case MD_SPAN_IMG:
      if (--imageDepth_ == 0) EndImage();
      break;
    case MD_SPAN_LATEXMATH:
      AddText("$");
      break;
    case MD_SPAN_LATEXMATH_DISPLAY:
      AddText("$$");
      break;
    case MD_SPAN_CODE:
    case MD_SPAN_WIKILINK:
      break;
  }
  return 0;
}

int MarkdownTranslator::Text(MD_TEXTTYPE type, std::string_view text) {
  // A tag like <a id="x"> is held back for one event. If "</a>" comes next, the pair becomes the
  // link target "x"; anything else first releases the tag as text, in its old place.
  if (type == MD_TEXT_HTML && !codeBlock_ && imageDepth_ == 0) {
    if (!heldAnchor_.empty() && text == "</a>") {
      heldAnchor_.clear();
      StartParagraph();
      FlushText();
      const int32_t id = context_.names.IdOf("#" + anchorName_);
      queue_.LinkTarget(static_cast<uint32_t>(id), anchorName_);
      return 0;
    }
    ReleaseAnchor();
    anchorName_ = AnchorName(text);
    if (!anchorName_.empty()) {
      heldAnchor_ = text;
      return 0;
    }
  } else {
    ReleaseAnchor();
  }
  // In a code or HTML block all kinds of text go this way, so they bypass the entity and line
  // break handling below.
  if (codeBlock_ && imageDepth_ == 0) {
    AddCodeText(text);
    return 0;
  }
  switch (type) {
    case MD_TEXT_NORMAL:
      AddText(text);
      // Notes are numbered from the body alone, and alt text is left out because it never reaches
      // pending_.
      if (noteId_ == 0 && imageDepth_ == 0 && !context_.scan.footnotes.empty()) FindNoteReferences();
      break;
    case MD_TEXT_NULLCHAR:
      AddText("\uFFFD");
      break;
    case MD_TEXT_BR:
      if (imageDepth_ > 0) break;
      StartParagraph();
      FlushText();
      queue_.LineBreak();
      break;
    case MD_TEXT_SOFTBR:
      AddText(" ");
      break;
    case MD_TEXT_ENTITY: {
      std::string decoded;
      AppendEntity(text, decoded);
      AddText(decoded);
      break;
    }
    default:  // code spans, inline HTML and math: their characters as written
      AddText(text);
      // Moves the scan past this text, so "[^1]" in a code span stays as written.
      scanFrom_ = pending_.size();
      break;
  }
  return 0;
}

void MarkdownTranslator::Finish() {
  // Releasing may open a paragraph, so it has to come before EndParagraph.
  ReleaseAnchor();
  EndParagraph();
}

}  // namespace md
