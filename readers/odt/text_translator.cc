// The content of office:text as tokens.
#include "readers/odt/text_translator.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "readers/common/lengths.h"
#include "readers/common/limits.h"
#include "readers/common/list_numbers.h"
#include "sectex/tokens.h"

namespace odt {
namespace {

using kit::FindAttribute;
using kit::Ns;
using kit::XmlName;

// ShouldPause compares the queue's pending bytes with this limit.
constexpr size_t kPauseBytes = 64 * 1024;
// What is left for text in a token of the largest readable size once the bytes before its text are
// taken off; AppendLiteral cuts longer text into pieces of this size.
constexpr size_t kMaxRunText = TOKEN_READ_MAX - TEXT_RUN_TEXT;
// EnsureFormat compares formats bit by bit through this table, so an attribute missing here would
// change without a token being sent for it.
constexpr int32_t kAttributeBits[] = {ATTR_BOLD,        ATTR_ITALIC,    ATTR_UNDERLINE,  ATTR_STRIKE,
                                      ATTR_SUPERSCRIPT, ATTR_SUBSCRIPT, ATTR_SMALL_CAPS, ATTR_RTL};
// Limits the counts read from attributes and also how far StartCell grows a table's covers, so a
// huge number in the document cannot make it allocate without end.
constexpr uint32_t kMaxColumns = 1024;
constexpr uint32_t kMaxRowSpan = 65535;
constexpr int kMaxSpaces = 1024;
// Counted separately for footnotes, endnotes and comments, since StartNote checks the index of one
// kind.
constexpr size_t kMaxNotes = 1'000'000;
constexpr size_t kMaxRubyTextBytes = 1024;
constexpr size_t kMaxCitationBytes = sizeof(SxNoteLabel::label) - 1;  // what the host can take
constexpr size_t kMaxDeletedBytes = 64 * 1024;                        // the text kept of one deletion
constexpr size_t kMaxDeletedTotal = 16u << 20;                        // and of all of them
constexpr size_t kMaxChanges = 100'000;

// std::from_chars stops at the first character that is no digit, so "12pt" gives 12 and "-3" gives
// -3. Null, an empty text, a leading blank or plus sign and a value too large for 64 bits all give
// nullopt.
std::optional<int64_t> Number(const char *text) {
  if (!text) return std::nullopt;
  int64_t value = 0;
  const char *end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop == text) return std::nullopt;
  return value;
}

// Anything missing, unreadable or below 1 becomes the fallback, and anything above max is cut to
// it: with fallback 1 and max 1024, "0" gives 1 and "5000" gives 1024. The cast is in range
// because the value lies between 1 and max by then.
uint32_t Count(const char *text, uint32_t fallback, uint32_t max) {
  const auto value = Number(text);
  if (!value || *value < 1) return fallback;
  return static_cast<uint32_t>(std::min<int64_t>(*value, max));
}

uint32_t Twips(const char *length) { return length ? kit::LengthInTwips(length).value_or(0) : 0; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The parser may deliver one element's text in several pieces, so the limit is on the whole
// string: with a max of 1024 and 1000 bytes held, the next piece may add at most 24.
void Bounded(std::string &into, std::string_view text, size_t max) {
  if (into.size() < max) into.append(kit::Utf8Prefix(text, max - into.size()));
}

// The empty result for the formats without a number matters to ListLabel and HeadingLabel, which
// leave out the separating point after an empty part. A format not listed here counts in decimal.
std::string FormatNumber(int value, uint8_t format) {
  switch (format) {
    case LIST_FORMAT_LOWER_LETTER:
      return kit::LetterNumber(value, false);
    case LIST_FORMAT_UPPER_LETTER:
      return kit::LetterNumber(value, true);
    case LIST_FORMAT_LOWER_ROMAN:
      return kit::RomanNumber(value, false);
    case LIST_FORMAT_UPPER_ROMAN:
      return kit::RomanNumber(value, true);
    case LIST_FORMAT_NONE:
    case LIST_FORMAT_BULLET:
      return {};
    default:
      return std::to_string(value);
  }
}

// A picture inside the package, or an address of the web: never a path
// elsewhere on the disk.
bool IsSafeExternal(std::string_view href) {
  // Searching backwards from position 0 can match only at the very start, so an address further
  // inside the name does not count.
  return href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0;
}

}  // namespace

TextTranslator::TextTranslator(const TranslationContext &context, kit::TokenQueue &queue, Scope scope,
                               int32_t noteId)
    : context_(context), queue_(queue), scope_(scope), noteId_(noteId) {}

// Only reports the state of the queue; stopping the parser is up to the caller.
bool TextTranslator::ShouldPause() { return queue_.pending() >= kPauseBytes; }

// Every element taken while active either pushes exactly one frame or is skipped as a whole.
// EndElement relies on this: it pops one frame for each end it does not skip, so a branch that did
// neither, or both, would shift all frames after it.
void TextTranslator::StartElement(const XmlName &name, const char **attributes, int depth) {
  if (skipDepth_) return;
  if (!active_) {
    if (scope_ == Scope::kBody) {
      if (name.Is(Ns::kOffice, "text")) {
        active_ = true;
        Push(Kind::kTransparent);
      }
    } else if (depth == 2) {
      // Outside the body scope the element at depth 2 is the note itself. Its frame is the
      // outermost one, so its end is where EndFrame stops the parser, and its mark goes out before
      // its content.
      active_ = true;
      Push(Kind::kNote);
      StartMark();
    }
    return;
  }
  const Kind top = frames_.back().kind;
  // Inside these frames only text: elements are of use. The rest, such as the dc:creator of a
  // tracked change, is skipped here so that its characters do not reach the frame's text. The top
  // frame exists because active_ is cleared as soon as the stack is empty.
  if ((top == Kind::kNoteReference || top == Kind::kChanges || top == Kind::kDeletedText) &&
      name.ns != Ns::kText) {
    Skip(depth);
    return;
  }
  switch (name.ns) {
    case Ns::kText:
      StartText(name.local, attributes, depth);
      return;
    case Ns::kTable:
      StartTable(name.local, attributes, depth);
      return;
    case Ns::kDraw:
      StartDraw(name.local, attributes, depth);
      return;
    case Ns::kOffice:
      if (name.local == "annotation") {
        StartNote(attributes, depth, true);
      } else if (name.local == "binary-data" || name.local == "forms" || name.local == "event-listeners") {
        // The characters of an embedded binary would otherwise arrive in Text as if they were
        // written in the document.
        Skip(depth);
      } else {
        Push(Kind::kTransparent);
      }
      return;
    case Ns::kDc:
      // Author and date count only as direct children of a comment, while its own frame is on top.
      if (!frames_.empty() && frames_.back().kind == Kind::kNote && scope_ == Scope::kComment) {
        Push(name.local == "creator" ? Kind::kAnnotationCreator
             : name.local == "date"  ? Kind::kAnnotationDate
                                     : Kind::kTransparent);
      } else {
        Skip(depth);
      }
      return;
    case Ns::kSvg:
      if (!frames_.empty() && frames_.back().kind == Kind::kFrame &&
          (name.local == "title" || name.local == "desc")) {
        Push(name.local == "title" ? Kind::kFrameTitle : Kind::kFrameDescription);
      } else {
        Skip(depth);
      }
      return;
    // Wrappers from these namespaces are looked through: they have no effect of their own, but the
    // text inside them is kept. The namespaces left to the default case lose their content too.
    case Ns::kOther:
    case Ns::kNone:
    case Ns::kLoext:
    case Ns::kStyle:
    case Ns::kFo:
    case Ns::kXlink:
    case Ns::kMeta:
      Push(Kind::kTransparent);
      return;
    default:
      Skip(depth);
      return;
  }
}

void TextTranslator::StartText(std::string_view local, const char **attributes, int depth) {
  // In the body a note contributes only its citation text, and that only where StartNote found a
  // place for it. The note's body is left out here, so that it does not run into the paragraph
  // around it.
  if (frames_.back().kind == Kind::kNoteReference) {
    if (local == "note-citation" && citation_) {
      Push(Kind::kCitation);
    } else {
      Skip(depth);
    }
    return;
  }
  if (frames_.back().kind == Kind::kChanges || frames_.back().kind == Kind::kDeletedText) {
    StartChangeElement(local, attributes, depth);
    return;
  }
  if (local == "p" || local == "h") {
    StartParagraph(attributes, local == "h");
    Push(Kind::kParagraph);
  } else if (local == "span") {
    // A span without a style, or with an unknown one, still pushes a null entry, because EndFrame
    // pops one entry for each span. EnsureFormat passes over the nulls.
    const char *styleName = FindAttribute(attributes, Ns::kText, "style-name");
    spans_.push_back(styleName ? context_.styles.TextStyle(styleName) : nullptr);
    formatReady_ = false;
    Push(Kind::kSpan);
  } else if (local == "a") {
    // The frame's flag remembers whether a link was really opened. EndFrame sends the link's end
    // only then, while the text of a refused link still shows as plain text.
    const char *href = FindAttribute(attributes, Ns::kXlink, "href");
    Push(Kind::kLink, href && OpenLink(href));
  } else if (local == "s") {
    // These spaces go around the collapsing of blanks in AppendText. AppendLiteral leaves
    // lastWasSpace_ false, so a blank that follows is kept, and FlushText does not trim them at
    // the end of the paragraph.
    const auto count = static_cast<int>(Count(FindAttribute(attributes, Ns::kText, "c"), 1, kMaxSpaces));
    AppendLiteral(std::string(static_cast<size_t>(count), ' '));
    Skip(depth);
  } else if (local == "tab" || local == "line-break") {
    if (TextAllowed()) {
      EnsureParagraphStarted();
      // Text still pending stands before the tab or break and must be queued first. Afterwards
      // lastWasSpace_ and atStart are cleared, so a blank after the tab is kept.
      FlushText();
      if (local == "tab") {
        queue_.Tab();
      } else {
        queue_.LineBreak();
      }
      lastWasSpace_ = false;
      paragraphs_.back().atStart = false;
    }
    Skip(depth);
  } else if (local == "list") {
    StartList(attributes);
    Push(Kind::kList);
  } else if (local == "list-item" || local == "list-header") {
    StartListItem(attributes, local == "list-header");
    Push(Kind::kListItem);
  } else if (local == "note") {
    StartNote(attributes, depth, false);
  } else if (local == "note-body") {
    Push(Kind::kNoteBody);
  } else if (local == "bookmark" || local == "bookmark-start" || local == "reference-mark" ||
             local == "reference-mark-start") {
    Bookmark(attributes);
    Push(Kind::kTransparent);
  } else if (local == "bookmark-ref" || local == "reference-ref") {
    const char *name = FindAttribute(attributes, Ns::kText, "ref-name");
    Push(Kind::kLink, name && OpenLink(std::string("#") + name));
  } else if (local == "date") {
    // A fixed date is ordinary text. Any other date is collected in liveDate_ while the element is
    // open and sent as one field with its format by EndFrame.
    const char *fixed = FindAttribute(attributes, Ns::kText, "fixed");
    if (fixed && std::string_view(fixed) == "true") {
      Push(Kind::kTransparent);
    } else {
      liveDate_.clear();
      const char *dataStyle = FindAttribute(attributes, Ns::kStyle, "data-style-name");
      liveDateFormat_ = context_.styles.DateFormat(dataStyle ? dataStyle : "");
      Push(Kind::kLiveDate);
    }
  } else if (local == "ruby") {
    // The tokens come in the order INLINE_RUBY, base text, INLINE_RUBY_TEXT, the reading,
    // INLINE_RUBY_END. The base passes through AppendText, while the reading is gathered in
    // rubyText_ and sent when its element ends.
    if (TextAllowed()) {
      EnsureParagraphStarted();
      FlushText();
      queue_.Inline(INLINE_RUBY);
      Push(Kind::kRuby);
    } else {
      Skip(depth);
    }
  } else if (local == "ruby-text") {
    rubyText_.clear();
    Push(Kind::kRubyText);
  } else if (local == "tracked-changes" && context_.trackChanges != SX_TRACK_ACCEPT) {
    Push(Kind::kChanges);
  } else if (local == "change-start" || local == "change-end" || local == "change") {
    ChangeMark(local, attributes);
    // The content of these is not text of the document at this place: declarations such as
    // variable-decls, and the templates in elements such as table-of-content-source, which would
    // otherwise show up as paragraphs.
    Skip(depth);
  } else if (local == "tracked-changes" || local == "note-citation" || local == "page-number" ||
             local == "page-count" || local == "page-continuation" || local == "index-title-template" ||
             EndsWith(local, "-decls") || EndsWith(local, "-source")) {
    Skip(depth);
  } else {
    Push(Kind::kTransparent);
  }
}

void TextTranslator::StartTable(std::string_view local, const char **attributes, int depth) {
  if (local != "table" && tables_.empty()) {
    Skip(depth);  // table parts outside a table
    return;
  }
  if (local == "table") {
    // Table tokens go straight to the queue, so the surrounding paragraph's pending text has to go
    // ahead of them.
    if (!paragraphs_.empty()) FlushText();
    EnterRegion();
    tables_.emplace_back();
    Push(Kind::kTable);
  } else if (local == "table-column") {
    CountColumns(attributes);
    Skip(depth);
  } else if (local == "table-header-rows") {
    tables_.back().header = true;
    Push(Kind::kHeaderRows);
  } else if (local == "table-row") {
    StartRow();
    Push(Kind::kRow);
  } else if (local == "table-cell") {
    StartCell(attributes);
    Push(Kind::kCell);
  } else if (local == "covered-table-cell") {
    CoveredCell();
    Skip(depth);
  } else if (local == "table-columns" || local == "table-column-group" || local == "table-rows" ||
             local == "table-row-group") {
    Push(Kind::kTransparent);
  } else {
    Skip(depth);
  }
}

void TextTranslator::StartDraw(std::string_view local, const char **attributes, int depth) {
  if (local == "frame") {
    // The frame is only noted here. Its image is sent by EndFrame, because the title and
    // description that make up the alternative text are children of the frame too and may follow
    // the image.
    FrameState frame;
    frame.width = Twips(FindAttribute(attributes, Ns::kSvg, "width"));
    frame.height = Twips(FindAttribute(attributes, Ns::kSvg, "height"));
    drawFrames_.push_back(std::move(frame));
    Push(Kind::kFrame);
  } else if (local == "image") {
    const char *href = FindAttribute(attributes, Ns::kXlink, "href");
    // Further images of a frame are alternatives to the first, so only one is kept. An image whose
    // name is too long is passed over and leaves the place to the next.
    if (href && !drawFrames_.empty() && drawFrames_.back().images.empty() &&
        std::strlen(href) <= kit::kMaxNameBytes) {
      drawFrames_.back().images.emplace_back(href);
    }
    Skip(depth);
  } else if (local == "text-box" || local == "custom-shape" || local == "rect" || local == "ellipse" ||
             local == "polygon" || local == "path" || local == "caption" || local == "circle") {
    if (!paragraphs_.empty()) FlushText();
    EnterRegion();
    Push(local == "text-box" ? Kind::kTextBox : Kind::kShape);
  } else if (local == "a") {
    const char *href = FindAttribute(attributes, Ns::kXlink, "href");
    Push(Kind::kLink, href && OpenLink(href));
  } else if (local == "g") {
    Push(Kind::kTransparent);
  } else {
    Skip(depth);
  }
}

void TextTranslator::EndElement(const XmlName &, int depth) {
  if (skipDepth_) {
    // The end of the skipped element closes the skipping and pops nothing, since no frame was
    // pushed for it.
    if (depth == skipDepth_) skipDepth_ = 0;
    return;
  }
  if (!active_ || frames_.empty()) return;
  const Frame frame = frames_.back();
  // The frame goes before EndFrame runs, so TextAllowed judges the element's parent there. For a
  // picture this is needed: kFrame is not among the kinds TextAllowed looks through, and with it
  // still on the stack no picture would reach its paragraph.
  frames_.pop_back();
  EndFrame(frame);
  if (frames_.empty()) active_ = false;
}

void TextTranslator::EndFrame(const Frame &frame) {
  switch (frame.kind) {
    case Kind::kParagraph:
      EndParagraph();
      break;
    case Kind::kSpan:
      if (!spans_.empty()) spans_.pop_back();
      // The next text has to compare its formatting anew, now without this span.
      formatReady_ = false;
      break;
    case Kind::kLink:
      if (frame.flag) {
        FlushText();
        queue_.LinkEnd();
        --linkDepth_;
      }
      break;
    case Kind::kList:
      if (!lists_.empty()) lists_.pop_back();
      break;
    case Kind::kListItem:
      if (!items_.empty()) items_.pop_back();
      break;
    case Kind::kTable: {
      // A table without rows has sent no start yet, so it is sent now to balance the end. The
      // start must be released before tables_ loses the entry that knows it is held.
      EnsureTableStarted();
      ReleaseTableStart(tables_.back());
      queue_.Table(TABLE_END, 0);
      tables_.pop_back();
      LeaveRegion();
      break;
    }
    case Kind::kHeaderRows:
      tables_.back().header = false;
      break;
    case Kind::kRow:
      EndRow();
      break;
    case Kind::kCell:
      EndCell();
      break;
    case Kind::kFrame:
      // All children have been read by now, so image, title and description are complete.
      EmitImage(drawFrames_.back());
      drawFrames_.pop_back();
      break;
    case Kind::kTextBox:
    case Kind::kShape:
      LeaveRegion();
      // The paragraph around the box goes on as a new piece.
      if (!paragraphs_.empty()) paragraphs_.back().started = false;
      formatReady_ = false;
      break;
    case Kind::kLiveDate:
      if (TextAllowed()) {
        EnsureParagraphStarted();
        FlushText();
        queue_.DateField(liveDateFormat_, kit::Utf8Prefix(liveDate_, kit::kMaxCachedDateBytes));
        // The field shows text: a blank after it is kept.
        lastWasSpace_ = false;
        paragraphs_.back().atStart = false;
      }
      break;
    case Kind::kRubyText:
      // The base text must be queued before the token that divides it from its reading.
      FlushText();
      queue_.Inline(INLINE_RUBY_TEXT);
      if (!rubyText_.empty()) queue_.TextRun(rubyText_);
      rubyText_.clear();
      break;
    case Kind::kRuby:
      FlushText();
      queue_.Inline(INLINE_RUBY_END);
      break;
    case Kind::kNoteReference:
      citation_ = nullptr;
      break;
    case Kind::kNote:
      // Covers a comment without any paragraph, whose author would otherwise not be sent.
      SendCommentAuthor();
      FlushText();
      if (parser_) parser_->Stop();
      break;
    default:
      break;
  }
}

// Only the innermost frame decides where characters go. The collecting kinds keep a bounded copy
// for EndFrame or for the note's label, and the default case leaves it to TextAllowed whether the
// text is shown.
void TextTranslator::Text(std::string_view text) {
  if (!active_ || skipDepth_ || frames_.empty()) return;
  switch (frames_.back().kind) {
    case Kind::kLiveDate:
      Bounded(liveDate_, text, kit::kMaxCachedDateBytes);
      return;
    case Kind::kRubyText:
      Bounded(rubyText_, text, kMaxRubyTextBytes);
      return;
    case Kind::kAnnotationCreator:
      Bounded(author_, text, kit::kMaxNameBytes);
      return;
    case Kind::kCitation:
      if (citation_) Bounded(*citation_, text, kMaxCitationBytes);
      return;
    case Kind::kDeletedText:
      KeepDeleted(text);
      return;
    case Kind::kChanges:
      return;
    case Kind::kAnnotationDate:
      Bounded(date_, text, kit::kMaxNameBytes);
      return;
    case Kind::kFrameTitle:
      Bounded(drawFrames_.back().title, text, kit::kMaxAltTextBytes);
      return;
    case Kind::kFrameDescription:
      Bounded(drawFrames_.back().description, text, kit::kMaxAltTextBytes);
      return;
    default:
      AppendText(text);
  }
}

// Walks outwards from the innermost frame through inline wrappers until it meets a paragraph. An
// open paragraph alone is not enough: in a paragraph holding a text box, the walk stops at the
// box, so characters between the box and its own paragraph are dropped.
bool TextTranslator::TextAllowed() const {
  if (paragraphs_.empty()) return false;
  for (auto frame = frames_.rbegin(); frame != frames_.rend(); ++frame) {
    switch (frame->kind) {
      case Kind::kParagraph:
        return true;
      case Kind::kSpan:
      case Kind::kLink:
      case Kind::kTransparent:
      case Kind::kRuby:
      case Kind::kLiveDate:
        continue;
      default:
        return false;
    }
  }
  return false;
}

// lastWasSpace_ outlives the call, so blanks collapse across pieces and spans as well: "one "
// followed by " two" gives "one two".
void TextTranslator::AppendText(std::string_view text) {
  if (!TextAllowed()) return;
  ParagraphState &paragraph = paragraphs_.back();
  // Blanks collapse to one space, and none starts a paragraph.
  std::string kept;
  kept.reserve(text.size());
  for (const char c : text) {
    if (IsBlank(c)) {
      if (paragraph.atStart || lastWasSpace_) continue;
      kept += ' ';
      lastWasSpace_ = true;
    } else {
      kept += c;
      lastWasSpace_ = false;
      paragraph.atStart = false;
    }
  }
  AppendLiteral(kept);
  // AppendLiteral has just cleared lastWasSpace_, so it is set again from the last character kept.
  // When every blank was dropped, nothing was appended and the earlier value still holds.
  lastWasSpace_ = !kept.empty() ? kept.back() == ' ' : lastWasSpace_;
}

void TextTranslator::AppendLiteral(std::string_view text) {
  if (text.empty() || Suppressed() || !TextAllowed()) return;
  // The order matters. Starting the paragraph sends its tokens and clears formatReady_, so the
  // character formatting must be checked after it. EnsureFormat in turn sends pending text in the
  // old formatting before the new text is appended.
  EnsureParagraphStarted();
  EnsureFormat();
  paragraphs_.back().atStart = false;
  lastWasSpace_ = false;
  pendingText_.append(text);
  while (pendingText_.size() >= kMaxRunText) {
    std::string_view piece = kit::Utf8Prefix(pendingText_, kMaxRunText);
    // Without this cut an empty prefix would erase nothing and the loop would not end.
    if (piece.empty()) piece = std::string_view(pendingText_).substr(0, kMaxRunText);
    queue_.TextRun(piece);
    pendingText_.erase(0, piece.size());
  }
}

void TextTranslator::FlushText(bool paragraphEnd) {
  // Only a blank that AppendText collapsed leaves lastWasSpace_ true, so the paragraph "one " ends
  // as "one", while spaces written with text:s stay.
  if (paragraphEnd && lastWasSpace_ && !pendingText_.empty() && pendingText_.back() == ' ') {
    pendingText_.pop_back();
  }
  if (pendingText_.empty()) return;
  queue_.TextRun(pendingText_);
  pendingText_.clear();
}

void TextTranslator::StartParagraph(const char **attributes, bool heading) {
  // An open paragraph here is one around a text box or table; its text belongs before the new
  // paragraph. Otherwise this method mostly records state: the paragraph's own tokens wait for
  // EnsureParagraphStarted.
  if (!paragraphs_.empty()) FlushText();
  ParagraphState paragraph;
  const char *styleName = FindAttribute(attributes, Ns::kText, "style-name");
  paragraph.style = styleName ? context_.styles.Paragraph(styleName) : nullptr;
  paragraph.heading = heading;
  if (heading) {
    const auto level = Number(FindAttribute(attributes, Ns::kText, "outline-level"));
    if (level && *level >= 1) {
      // A level in the attribute wins, cut to 10; then comes the style's resolved level, then 1.
      paragraph.level = static_cast<int>(std::min<int64_t>(*level, 10));
    } else {
      paragraph.level =
          paragraph.style && paragraph.style->fullOutlineLevel ? *paragraph.style->fullOutlineLevel : 1;
    }
    const char *header = FindAttribute(attributes, Ns::kText, "is-list-header");
    paragraph.numbered = !(header && std::string_view(header) == "true");
    const char *restart = FindAttribute(attributes, Ns::kText, "restart-numbering");
    if (restart && std::string_view(restart) == "true") {
      const auto start = Number(FindAttribute(attributes, Ns::kText, "start-value"));
      // A restart without a start value begins at 1. The clamp keeps the value within int before
      // the cast and leaves room to count on from it.
      paragraph.restartAt = static_cast<int>(std::clamp<int64_t>(start.value_or(1), 0, 1 << 24));
    }
  } else if (paragraph.style) {
    paragraph.level = paragraph.style->fullOutlineLevel;
  }
  paragraphs_.push_back(paragraph);
  lastWasSpace_ = false;
  formatReady_ = false;
  // The first paragraph of a comment sends the author and date ahead of its text; later calls do
  // nothing.
  SendCommentAuthor();
}

void TextTranslator::EndParagraph() {
  // An empty paragraph has had no content to start it, so its format and style tokens are sent
  // now, ahead of its end.
  EnsureParagraphStarted();
  FlushText(true);
  queue_.ParagraphEnd();
  paragraphs_.pop_back();
  lastWasSpace_ = false;
  formatReady_ = false;
}

std::optional<std::string> TextTranslator::ListLabel(uint8_t *level, uint8_t *format, uint32_t *number,
                                                     uint32_t *list, uint32_t *indent) {
  if (items_.empty() || lists_.empty() || frames_.size() < 2) return std::nullopt;
  // Only a paragraph right inside the item takes its label.
  if (frames_.back().kind != Kind::kParagraph || frames_[frames_.size() - 2].kind != Kind::kListItem) {
    return std::nullopt;
  }
  ItemState &item = items_.back();
  // An item gives its label once, so its second paragraph shows none, and a list header neither
  // shows nor advances a number.
  if (item.header || item.labelled) return std::nullopt;
  item.labelled = true;
  const ListState &state = lists_.back();
  // The level is the number of open lists less one. Lists nested deeper than kListLevels share the
  // last level and its counter.
  const int depth = std::min<int>(static_cast<int>(lists_.size()) - 1, kListLevels - 1);
  // An unknown list style counts as plain decimals from 1, without prefix, suffix or indent.
  static const ListLevel kPlain;
  const auto levelOf = [&state](int l) -> const ListLevel & {
    return state.style ? state.style->levels[static_cast<size_t>(l)] : kPlain;
  };
  const ListLevel &own = levelOf(depth);
  CounterSet &set = counters_[state.styleName];
  int &counter = set.counters[static_cast<size_t>(depth)];
  if (item.startValue) {
    counter = *item.startValue;
  } else {
    // Zero means that the level has not counted yet. With a start of 1 the counter goes 0, 1, 2; a
    // start value on the item replaces the step.
    counter = counter == 0 ? own.start : counter + 1;
  }
  // Sublevels begin again under each new item: after 1, 1.1 and 1.2, the item 2 clears the second
  // level, so the next one below it is 2.1 and not 2.3.
  for (int deeper = depth + 1; deeper < kListLevels; ++deeper) set.counters[static_cast<size_t>(deeper)] = 0;
  *level = static_cast<uint8_t>(depth);
  *format = own.bullet ? static_cast<uint8_t>(LIST_FORMAT_BULLET) : own.format;
  *number = static_cast<uint32_t>(std::max(counter, 0));
  *list = state.id;
  *indent = own.indent;
  if (own.bullet) return own.bulletText;
  std::string label = own.prefix;
  // Shows the last displayLevels levels, this one included. At depth 1 with two levels shown and
  // counters 2 and 3 the loop runs from 0 to 1 and gives "2.3" between prefix and suffix. An outer
  // level that has not counted yet shows its start value.
  for (int l = std::max(0, depth - own.displayLevels + 1); l <= depth; ++l) {
    const int value = set.counters[static_cast<size_t>(l)];
    const std::string shown = FormatNumber(value == 0 ? levelOf(l).start : value, levelOf(l).format);
    if (l < depth && !shown.empty()) {
      label += shown + ".";
    } else {
      label += shown;
    }
  }
  label += own.suffix;
  return std::string(kit::Utf8Prefix(label, kit::kMaxLabelBytes));
}

// A heading's number from the outline style, counted over the headings of
// the main stream: list id 0, which no text:list takes.
std::optional<std::string> TextTranslator::HeadingLabel(uint8_t *level, uint8_t *format, uint32_t *number) {
  const ListStyle *outline = context_.styles.Outline();
  const ParagraphState &paragraph = paragraphs_.back();
  if (!outline || !paragraph.numbered || !paragraph.level) return std::nullopt;
  // Heading levels count from 1 and the arrays from 0; level 10 uses the last entry.
  const int depth = std::min(*paragraph.level, kListLevels) - 1;
  int &counter = headingCounters_[static_cast<size_t>(depth)];
  const ListLevel &own = outline->levels[static_cast<size_t>(depth)];
  // A restart replaces the count. Otherwise the first heading of a level takes its start value and
  // later ones add one, as in ListLabel.
  counter = paragraph.restartAt ? *paragraph.restartAt : counter == 0 ? own.start : counter + 1;
  for (int deeper = depth + 1; deeper < kListLevels; ++deeper)
    headingCounters_[static_cast<size_t>(deeper)] = 0;
  // Tested only after counting, so a heading of an unnumbered level still advances its counter and
  // resets the levels below it.
  if (own.format == LIST_FORMAT_NONE) return std::nullopt;
  std::string label = own.prefix;
  for (int l = std::max(0, depth - own.displayLevels + 1); l <= depth; ++l) {
    const ListLevel &shown = outline->levels[static_cast<size_t>(l)];
    const int value = headingCounters_[static_cast<size_t>(l)];
    const std::string text = FormatNumber(value == 0 ? shown.start : value, shown.format);
    label += l < depth && !text.empty() ? text + "." : text;
  }
  label += own.suffix;
  *level = static_cast<uint8_t>(depth);
  *format = own.format;
  *number = static_cast<uint32_t>(std::max(counter, 0));
  return std::string(kit::Utf8Prefix(label, kit::kMaxLabelBytes));
}

// Sends the tokens that open a paragraph, once, when its first content comes or when it ends.
// Whatever queues inline content has to call this first, or that content would precede its
// paragraph's format.
void TextTranslator::EnsureParagraphStarted() {
  if (paragraphs_.empty() || paragraphs_.back().started) return;
  ParagraphState &paragraph = paragraphs_.back();
  paragraph.started = true;
  FlushText();
  uint8_t level = 0, format = 0;
  uint32_t number = 0, list = 0, listIndent = 0;
  std::optional<std::string> label;
  if (!paragraph.listDone) {
    // Kept apart from started, because a text box or shape makes the paragraph start a second
    // time. The format and style are sent again then, but the label must not appear twice, nor its
    // number be counted twice.
    paragraph.listDone = true;
    if (!paragraph.heading) {
      label = ListLabel(&level, &format, &number, &list, &listIndent);
    } else if (scope_ == Scope::kBody) {
      label = HeadingLabel(&level, &format, &number);
    }
  }
  const ParagraphProperties none;
  const ParagraphProperties &effective = paragraph.style ? paragraph.style->fullParagraph : none;
  const uint32_t flag = (effective.keepNext.value_or(false) ? SX_PFLAG_KEEP_NEXT : 0) |
                        (effective.pageBreakBefore.value_or(false) ? SX_PFLAG_PAGE_BREAK_BEFORE : 0);
  // This is the indent the style sets itself, not an inherited one. It wins over the list level's
  // indent, which wins over the inherited one: with 720 from the level and 500 inherited, a
  // labelled paragraph gets 720 and one without a label 500.
  const std::optional<uint32_t> own = paragraph.style ? paragraph.style->paragraph.leftIndent : std::nullopt;
  const uint32_t indent = own.value_or(label && listIndent ? listIndent : effective.leftIndent.value_or(0));
  const uint8_t alignment = effective.alignment.value_or(SX_ALIGN_LEFT);
  const uint32_t direction = effective.rightToLeft.value_or(false) ? SX_PDIR_RTL : SX_PDIR_LTR;
  const bool plain = flag == 0 && indent == 0 && direction == SX_PDIR_LTR && alignment == SX_ALIGN_LEFT;
  // A format other than the plain one is sent for every paragraph, the plain one only when it
  // differs from the last format sent.
  if (!plain || flag != emittedFlag_ || indent != emittedIndent_ || alignment != emittedAlignment_ ||
      direction != emittedDirection_) {
    queue_.ParagraphFormat(flag, indent, direction, alignment);
    emittedFlag_ = flag;
    emittedIndent_ = indent;
    emittedAlignment_ = alignment;
    emittedDirection_ = direction;
  }
  const Style *named = paragraph.style ? paragraph.style->named : nullptr;
  // An automatic style is represented by the nearest common style up its chain, and a paragraph
  // without one gets the fallback number, so it does not keep that of the paragraph before.
  const int32_t styleNumber = named ? named->number : context_.styles.fallbackNumber();
  if (styleNumber > 0) queue_.Style(STYLE_PARAGRAPH, styleNumber);
  // The token's level ends at 9, although a heading's own level may be 10.
  if (paragraph.level && *paragraph.level >= 1) queue_.OutlineLevel(std::min(*paragraph.level, 9));
  if (label)
    queue_.ListItem(level, format == LIST_FORMAT_BULLET ? LIST_BULLET : LIST_ORDERED, list, *label, format,
                    number);
  // The formatting may have been checked before this paragraph's tokens went out, so the next text
  // checks it again.
  formatReady_ = false;
}

void TextTranslator::EnsureFormat() {
  if (formatReady_) return;
  formatReady_ = true;
  const Style *style = paragraphs_.empty() ? nullptr : paragraphs_.back().style;
  // The paragraph style's formatting is the base, and the open spans are laid over it from the
  // outermost to the innermost. The order counts, because a later layer overrides an earlier one
  // and a size in percent refers to the size below it.
  RunFormat format = style ? style->format : context_.styles.defaultFormat();
  for (const Style *span : spans_) {
    if (span) span->fullText.ApplyTo(format);
  }
  // Neighbouring spans that come to the same formatting send nothing and their text stays in one
  // run.
  if (formatKnown_ && format == emittedFormat_) return;
  // The pending text was written in the previous formatting and must be queued before the change.
  FlushText();
  for (const int32_t bit : kAttributeBits) {
    const bool on = (format.attributes & static_cast<uint32_t>(bit)) != 0;
    const bool was = (emittedFormat_.attributes & static_cast<uint32_t>(bit)) != 0;
    if (on != was) queue_.CharAttribute(on ? ATTR_ON + bit : bit);
  }
  if (!formatKnown_ || format.font != emittedFormat_.font || format.halfPoints != emittedFormat_.halfPoints) {
    queue_.FontChange(format.font, -format.halfPoints);
  }
  emittedFormat_ = format;
  formatKnown_ = true;
}

void TextTranslator::EnterRegion() {
  // Regions nest, as with a table in a text box, but only the outermost one is announced.
  // LeaveRegion counts back and sends the end with the last.
  if (regionDepth_++ == 0) queue_.Region(true);
}

void TextTranslator::LeaveRegion() {
  if (regionDepth_ > 0 && --regionDepth_ == 0) queue_.Region(false);
}

void TextTranslator::StartList(const char **attributes) {
  ListState state;
  const char *styleName = FindAttribute(attributes, Ns::kText, "style-name");
  if (lists_.empty()) {
    state.styleName = styleName ? styleName : "";
    const char *continues = FindAttribute(attributes, Ns::kText, "continue-numbering");
    const bool continued = (continues && std::string_view(continues) == "true") ||
                           FindAttribute(attributes, Ns::kText, "continue-list") != nullptr;
    CounterSet &set = counters_[state.styleName];
    // A new list clears the counters and takes a new id. One that continues keeps both, so after
    // an item 3 it goes on with 4. The numbering taken up is the one kept under the same style
    // name; if there is none yet, the list begins as a new one.
    if (!continued || set.id == 0) {
      set.counters = {};
      set.id = ++nextListId_;
    }
    state.id = set.id;
    state.style = context_.styles.List(state.styleName);
  } else {
    // A nested list shares the outermost list's name and id, and so its counters, even where it
    // brings a style of its own. That style changes only how the levels look and where they start.
    const ListState &outer = lists_.back();
    state.styleName = outer.styleName;
    state.id = outer.id;
    const ListStyle *own = styleName ? context_.styles.List(styleName) : nullptr;
    state.style = own ? own : outer.style;
  }
  lists_.push_back(std::move(state));
}

void TextTranslator::StartListItem(const char **attributes, bool header) {
  ItemState item;
  item.header = header;
  if (const auto start = Number(FindAttribute(attributes, Ns::kText, "start-value"))) {
    // A negative start becomes 0, and the upper limit keeps the value within int.
    item.startValue = static_cast<int>(std::clamp<int64_t>(*start, 0, 1 << 24));
  }
  items_.push_back(item);
}

void TextTranslator::CountColumns(const char **attributes) {
  TableState &table = tables_.back();
  // The column count travels in the table's start token, so columns described after it come too
  // late.
  if (table.started) return;
  const uint32_t repeated =
      Count(FindAttribute(attributes, Ns::kTable, "number-columns-repeated"), 1, kMaxColumns);
  table.columns = std::min(kMaxColumns, table.columns + repeated);
}

void TextTranslator::EnsureTableStarted() {
  TableState &table = tables_.back();
  if (table.started) return;
  table.started = true;
  // Borders belong to cells here: the table counts as bordered when its
  // first cell is, which the start token is held for.
  if (!queue_.holding()) {
    table.heldStart = queue_.Position();
    queue_.Hold(*table.heldStart);
  }
  // Only one position in the queue is held at a time. A table that finds the queue already holding
  // is sent as bordered at once; otherwise the flag begins at 0 and StartCell fills it in from the
  // first cell.
  queue_.Table(TABLE_START, table.columns, 0, table.heldStart ? 0 : TABLE_FLAG_BORDERED);
}

void TextTranslator::StartRow() {
  EnsureTableStarted();
  TableState &table = tables_.back();
  table.rowOpen = true;
  table.column = 0;
  queue_.Table(TABLE_ROW_START, 0, 0, table.header ? TABLE_FLAG_HEADER : 0);
}

void TextTranslator::ReleaseTableStart(TableState &table) {
  // Called at the first cell, at the end of a row and at the end of the table. Whichever comes
  // first releases the start, and the cleared position makes the later calls do nothing.
  if (!table.heldStart) return;
  table.heldStart.reset();
  queue_.Release();
}

void TextTranslator::EndRow() {
  TableState &table = tables_.back();
  ReleaseTableStart(table);  // a first row without cells says nothing more
  queue_.Table(TABLE_ROW_END, 0);
  table.rowOpen = false;
  ++table.row;
}

void TextTranslator::StartCell(const char **attributes) {
  TableState &table = tables_.back();
  const uint32_t span =
      Count(FindAttribute(attributes, Ns::kTable, "number-columns-spanned"), 1, kMaxColumns);
  const uint32_t rows = Count(FindAttribute(attributes, Ns::kTable, "number-rows-spanned"), 1, kMaxRowSpan);
  // Keeps only the copies after this cell: a count of 4 leaves 3 for EndCell.
  table.repeat = Count(FindAttribute(attributes, Ns::kTable, "number-columns-repeated"), 1, kMaxColumns) - 1;
  const char *styleName = FindAttribute(attributes, Ns::kTable, "style-name");
  const bool bordered = styleName && context_.styles.CellBorders(styleName);
  if (table.heldStart) {
    // The flag is written into the token waiting in the queue, which works only while it is held,
    // so the release comes after it.
    if (uint8_t *start = queue_.At(*table.heldStart)) start[TABLE_FLAGS] = bordered ? TABLE_FLAG_BORDERED : 0;
    ReleaseTableStart(table);
  }
  queue_.Table(TABLE_CELL_START, span, rows, bordered ? TABLE_FLAG_BORDERED : 0);
  if (rows > 1) {
    // Each column under a cell of several rows remembers the merge for CoveredCell. A cell at
    // column 0 of row 2 that spans 2 columns and 3 rows stores first row 2, last row 4, start 0
    // and span 2 in columns 0 and 1.
    const uint32_t end = std::min(kMaxColumns, table.column + span);
    if (table.covers.size() < end) table.covers.resize(end);
    for (uint32_t c = table.column; c < end; ++c)
      table.covers[c] = {table.row, table.row + rows - 1, table.column, span};
  }
  table.column += span;
}

void TextTranslator::EndCell() {
  TableState &table = tables_.back();
  // The cell's tokens go straight to the queue, so pending text must be sent ahead of them.
  if (!paragraphs_.empty()) FlushText();
  queue_.Table(TABLE_CELL_END, 0);
  // Repeated cells are empty copies; those past the table's width are left out.
  const uint32_t room = table.columns > table.column ? table.columns - table.column : 0;
  // With 5 columns, 2 of them used, and 9 repeats, room is 3 and three empty cells follow. The
  // test above keeps the unsigned subtraction from wrapping when the row is already full.
  for (uint32_t i = 0; i < std::min(table.repeat, room); ++i) {
    queue_.Table(TABLE_CELL_START, 1, 1, 0);
    queue_.Table(TABLE_CELL_END, 0);
    ++table.column;
  }
  table.repeat = 0;
}

void TextTranslator::CoveredCell() {
  TableState &table = tables_.back();
  const uint32_t column = table.column++;
  if (column >= table.covers.size()) return;
  const Cover &cover = table.covers[column];
  // A cell covered from above stands for the merged cell in its row; one
  // covered from the left is part of its row's spanning cell.
  if (cover.start == column && cover.firstRow < table.row && table.row <= cover.lastRow) {
    // StartCell sends at least 1 for the rows, so 0 marks the continuation of a merged cell. For
    // the merge at column 0 spanning 2 columns, column 0 sends one such cell and column 1 sends
    // nothing.
    queue_.Table(TABLE_CELL_START, cover.span, 0, 0);
    queue_.Table(TABLE_CELL_END, 0);
  }
}

void TextTranslator::StartChangeElement(std::string_view local, const char **attributes, int depth) {
  if (local == "changed-region") {
    const char *id = FindAttribute(attributes, Ns::kText, "id");
    // Without an id, or once the limit is reached, change_ is null and the region's kind and text
    // are passed over.
    change_ = id && context_.changes.byId.size() < kMaxChanges ? &context_.changes.byId[id] : nullptr;
    Push(Kind::kChanges);
  } else if (local == "insertion" || local == "deletion") {
    if (change_)
      change_->kind = local == "insertion" ? TrackedChange::Kind::kInsertion : TrackedChange::Kind::kDeletion;
    Push(local == "deletion" ? Kind::kDeletedText : Kind::kChanges);
  } else if (frames_.back().kind == Kind::kDeletedText) {
    // The deleted paragraphs' text, one blank between them.
    if ((local == "p" || local == "h") && change_ && !change_->deleted.empty()) KeepDeleted(" ");
    if (local == "s" || local == "tab" || local == "line-break") {
      KeepDeleted(" ");
      Skip(depth);
    } else if (local == "note" || local == "note-citation") {
      Skip(depth);
    } else {
      Push(Kind::kDeletedText);
    }
  } else {
    Skip(depth);
  }
}

void TextTranslator::KeepDeleted(std::string_view text) {
  TrackedChanges &changes = context_.changes;
  if (!change_ || changes.deletedBytes >= kMaxDeletedTotal) return;
  const size_t before = change_->deleted.size();
  Bounded(change_->deleted, text.substr(0, kMaxDeletedTotal - changes.deletedBytes), kMaxDeletedBytes);
  // Counts what was really added, which can be less than was offered when the deletion reaches its
  // own limit.
  changes.deletedBytes += change_->deleted.size() - before;
}

// Where a change shows in the text: an insertion between change-start and
// change-end, a deletion at text:change.
void TextTranslator::ChangeMark(std::string_view local, const char **attributes) {
  if (context_.trackChanges == SX_TRACK_ACCEPT) return;
  const char *id = FindAttribute(attributes, Ns::kText, "change-id");
  if (!id) return;
  // The regions under text:tracked-changes must be read before the marks that refer to them; an id
  // that is not known leaves no mark.
  const auto found = context_.changes.byId.find(id);
  if (found == context_.changes.byId.end()) return;
  const TrackedChange &change = found->second;
  const bool all = context_.trackChanges == SX_TRACK_ALL;
  if (change.kind == TrackedChange::Kind::kInsertion && local != "change") {
    // When not all changes are shown, the ids of open insertions are kept in a list, so
    // overlapping ones can end in any order. When all are shown, the inserted text stays and only
    // the two marks are added around it.
    if (!all) {
      if (local == "change-start") {
        openInsertions_.emplace_back(id);
      } else {
        const auto open = std::find(openInsertions_.begin(), openInsertions_.end(), id);
        if (open != openInsertions_.end()) openInsertions_.erase(open);
      }
    } else if (TextAllowed()) {
      EnsureParagraphStarted();
      FlushText();
      queue_.Inline(local == "change-start" ? INLINE_INSERTED : INLINE_INSERTED_END);
    }
  } else if (change.kind == TrackedChange::Kind::kDeletion && local == "change" && TextAllowed()) {
    // Drops the blanks gathered at the end of the deletion, such as the one placed before an empty
    // last paragraph.
    std::string_view text = change.deleted;
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    EnsureParagraphStarted();
    if (all) {
      FlushText();
      queue_.Inline(INLINE_DELETED);
    }
    // The deleted text goes the way of ordinary text, with blanks collapsed and the formatting of
    // this place. The flush before each mark keeps the text between the two; without marks it
    // simply reads on as part of the paragraph.
    AppendText(text);
    if (all) {
      FlushText();
      queue_.Inline(INLINE_DELETED_END);
    }
  }
}

void TextTranslator::StartNote(const char **attributes, int depth, bool comment) {
  // Notes are taken only from the body, so a note or comment inside another one is skipped.
  if (scope_ != Scope::kBody || !TextAllowed() || (comment && !context_.comments)) {
    Skip(depth);
    return;
  }
  const char *noteClass = FindAttribute(attributes, Ns::kText, "note-class");
  const int kind = comment ? 2 : noteClass && std::string_view(noteClass) == "endnote" ? 1 : 0;
  std::vector<uint64_t> &index = context_.notes.Of(kind);
  if (index.size() >= kMaxNotes || !parser_) {
    Skip(depth);
    return;
  }
  // Keeps the place of the note's element in the input, so its content can be read later. The
  // note's number is its position in the index from 1: the entry at 0 is note 1.
  index.push_back(parser_->EventOffset());
  const auto id = static_cast<int32_t>(index.size());
  std::vector<std::string> *labels = context_.notes.LabelsOf(kind);
  // Points into the vector, whose elements may move when the next label is added. It therefore
  // holds only while this reference is open, and EndFrame clears it.
  citation_ = labels ? &labels->emplace_back() : nullptr;
  Push(Kind::kNoteReference);
  EnsureParagraphStarted();
  FlushText();
  if (comment) {
    queue_.ReferenceField(FIELD_REF6, static_cast<uint32_t>(id));
  } else {
    queue_.NoteField(kind == 0 ? FIELD_NOTE1 : FIELD_NOTE2, id);
  }
}

// Opens the note's own content with the same kind of field and the same number that StartNote
// placed in the body.
void TextTranslator::StartMark() {
  switch (scope_) {
    case Scope::kFootnote:
      queue_.NoteField(FIELD_NOTE1, noteId_);
      break;
    case Scope::kEndnote:
      queue_.NoteField(FIELD_NOTE2, noteId_);
      break;
    case Scope::kComment:
      queue_.ReferenceField(FIELD_REF6, static_cast<uint32_t>(noteId_));
      break;
    case Scope::kBody:
      break;
  }
}

void TextTranslator::SendCommentAuthor() {
  if (scope_ != Scope::kComment || authorSent_) return;
  authorSent_ = true;
  // authorSent_ is set even when there is nothing to send, so a creator or date read after the
  // first paragraph is not sent.
  if (!author_.empty() || !date_.empty()) queue_.CommentBy(author_, date_);
}

void TextTranslator::EmitImage(const FrameState &frame) {
  if (frame.images.empty()) return;
  std::string_view name = frame.images.front();
  // Package entries are looked up without this prefix, so "./Pictures/a.png" is sought as
  // "Pictures/a.png".
  if (name.rfind("./", 0) == 0) name.remove_prefix(2);
  uint32_t flags = 0;
  if (IsSafeExternal(name)) {
    flags = 0;
  } else if (context_.package && name.find("..") == std::string_view::npos &&
             name.find(':') == std::string_view::npos && !name.empty() && name.front() != '/' &&
             context_.package->Find(name)) {
    flags = IMAGE_IN_DOCUMENT;
  } else {
    return;
  }
  // The description is preferred as alternative text, and the title stands in when it is empty.
  const std::string &alt = frame.description.empty() ? frame.title : frame.description;
  // A picture within an open paragraph, but where text is not allowed, matches neither branch and
  // is left out.
  if (TextAllowed()) {
    EnsureParagraphStarted();
    FlushText();
    queue_.Image(name, frame.width, frame.height, flags, alt);
    lastWasSpace_ = false;
    paragraphs_.back().atStart = false;
  } else if (paragraphs_.empty()) {
    // A picture anchored outside any paragraph stands as one of its own.
    queue_.Image(name, frame.width, frame.height, flags, alt);
    queue_.ParagraphEnd();
  }
}

void TextTranslator::Bookmark(const char **attributes) {
  const char *name = FindAttribute(attributes, Ns::kText, "name");
  // The added one is for the "#" put before the name below, which keeps the limit in line with the
  // one in OpenLink.
  if (!name || !TextAllowed() || std::strlen(name) + 1 > kit::kMaxNameBytes) return;
  EnsureParagraphStarted();
  FlushText();
  // References ask for the same "#" and name through OpenLink, so a link and its target get one id
  // whichever comes first in the text.
  const int32_t id = context_.names.IdOf(std::string("#") + name);
  queue_.LinkTarget(static_cast<uint32_t>(id), name);
}

bool TextTranslator::OpenLink(const std::string &target) {
  // Links do not nest: an inner one is refused and its text becomes part of the outer link. The
  // result goes into the frame's flag, which keeps linkDepth_ and the end tokens in balance.
  if (linkDepth_ > 0 || target.empty() || target.size() > kit::kMaxNameBytes || !TextAllowed()) return false;
  EnsureParagraphStarted();
  FlushText();
  queue_.LinkStart(context_.names.IdOf(target));
  ++linkDepth_;
  return true;
}

// Sends text still pending after the last event, with a collapsed blank at its end dropped as at
// the end of a paragraph.
void TextTranslator::Finish() { FlushText(true); }

}  // namespace odt
