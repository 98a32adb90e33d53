// Entries, token dispatch, content and inline elements of the shared
// converter; blocks.cc keeps the block structure.
#include "converters/common/converter.h"

#include <algorithm>

#include "converters/common/notes.h"
#include "converters/common/text.h"
#include "sectex/host.h"
#include "sectex/options.h"

namespace sectex::conv {
namespace {

// What one link keeps of its text, for the plain converter's comparison.
constexpr size_t kLinkTextLimit = 2048;
constexpr size_t kMaxCachedLabels = 4096;
// What a heading keeps of its text for its id.
constexpr size_t kHeadingTextLimit = 256;

// Outermost first: a tracked change holds whatever formatting its text has.
constexpr uint32_t kAttributeOrder[] = {kAttrInserted,  kAttrDeleted,   ATTR_RTL,    ATTR_BOLD,
                                        ATTR_ITALIC,    ATTR_UNDERLINE, ATTR_STRIKE, ATTR_SUPERSCRIPT,
                                        ATTR_SUBSCRIPT, ATTR_SMALL_CAPS};
constexpr uint32_t kAllAttributes = ATTR_BOLD | ATTR_ITALIC | ATTR_UNDERLINE | ATTR_STRIKE |
                                    ATTR_SUPERSCRIPT | ATTR_SUBSCRIPT | ATTR_SMALL_CAPS | ATTR_RTL;

// Begin's flags use the anchor encoding; tokens use the ATTR_* bits.
uint32_t AttributesFromAnchor(uint32_t flags) {
  uint32_t attributes = flags & (ATTR_BOLD | ATTR_ITALIC | ATTR_UNDERLINE | ATTR_STRIKE);
  if (flags & SX_ANCHOR_ATTR16) attributes |= ATTR_SUPERSCRIPT;
  if (flags & SX_ANCHOR_ATTR32) attributes |= ATTR_SUBSCRIPT;
  return attributes;
}

const char *ModuleOption(const sx_word *options, int word) {
  return options ? reinterpret_cast<const char *>(options[word]) : nullptr;
}

// The charset the module converts text into: the options' target charset,
// else their default charset, else the host's target.
uint32_t OutputCharset(const sx_word *services, const sx_word *options) {
  if (options && options[SX_OPT_TARGET_CHARSET_SET] && options[SX_OPT_TARGET_CHARSET])
    return static_cast<uint32_t>(options[SX_OPT_TARGET_CHARSET]);
  if (options && options[SX_OPT_DEFAULT_CHARSET_SET] && options[SX_OPT_DEFAULT_CHARSET])
    return static_cast<uint32_t>(options[SX_OPT_DEFAULT_CHARSET]);
  return services ? static_cast<uint32_t>(services[SX_HOST_TARGET_CHARSET]) : uint32_t{SX_CHARSET_UTF8};
}

}  // namespace

Converter::Converter(ExportJob *job, SxConverterRequestFn request, const sx_word *services,
                     const sx_word *options)
    : requests_(job, request),
      encoding_(OutputCharset(services, options)),
      images_(requests_, ModuleOption(options, SX_OPT_OUTPUT_DIR), ModuleOption(options, SX_OPT_IMAGE_PREFIX),
              options && options[SX_OPT_EMBED_IMAGES] != 0,
              options ? reinterpret_cast<SxImageReport *>(options[SX_OPT_IMAGE_REPORT]) : nullptr) {}

// --- entries ---------------------------------------------------------------

void Converter::ResetRun() {
  // A run that failed never saw End: what it left is dropped unwritten.
  pending_ = {};
  paragraphOpen_ = paragraphEmitted_ = paragraphShown_ = false;
  paragraph_ = {};
  body_.clear();
  out_.clear();
  link_.reset();
  linkText_.clear();
  openInline_.clear();
  inMath_ = false;
  lists_.clear();
  tables_.clear();
  ignoredTables_ = 0;
  skippingCell_ = false;
  skippedTables_ = 0;
  noteOpen_ = false;
}

int32_t Converter::Begin(uint32_t flags, int32_t title, uint32_t noteMode) {
  ResetRun();
  attributes_ = AttributesFromAnchor(flags);
  title_ = title == 1;
  titleDone_ = false;
  noteMode_ = title_ ? 0 : noteMode;
  sectionStart_ = !title_ && noteMode_ == 0;
  if (sectionStart_) targetsPlaced_.clear();
  headingTarget_.clear();
  headingText_.clear();
  bool continuesNotes = noteMode_ != 0 && noteMode_ == lastNoteMode_;
  if (!continuesNotes) {
    lastNote_.reset();
    droppingNote_ = false;
  }
  if (!title_) {
    lastNoteMode_ = noteMode_;
    RunStarted(continuesNotes);
  }
  return 1;
}

int32_t Converter::End() {
  if (!title_) {
    CloseBlocks();
    if (noteMode_) CloseNoteElement();
    Flush();
  }
  ResetRun();
  return 1;
}

intptr_t Converter::Passthrough() {
  intptr_t refs = renderedRefs_;
  renderedRefs_ = 0;
  noteFilter_ = std::move(referenced_);
  referenced_.clear();
  noteFilterArmed_ = true;
  return refs;
}

int32_t Converter::Handle(const uint8_t *token) {
  uint8_t code = token[0];
  if (code == TOKEN_FILLER) return 1;
  if (code > TOKEN_MAX_CODE) return -1;
  TokenView view(token);
  if (view.length() < TOKEN_HEADER) return -1;
  try {
    return Dispatch(view);
  } catch (...) {  // out of memory, above all: the handler fails, nothing leaves the module
    return -1;
  }
}

int32_t Converter::Dispatch(const TokenView &token) {
  const int32_t length = token.length();
  if (skippingCell_) return SkipCovered(token);
  switch (token.code()) {
    case TOKEN_TEXT_RUN:
      return OnText(token);
    case TOKEN_PARAGRAPH_FORMAT: {
      auto align = token.U8(PARAGRAPH_FORMAT_BYTE);
      auto indent = token.U32(PARAGRAPH_FORMAT_INDENT);
      auto direction = token.U32(PARAGRAPH_FORMAT_DIRECTION);
      if (!align || !indent || !direction) return -1;
      pending_.align = *align;
      pending_.indent = *indent;
      pending_.rightToLeft = *direction == SX_PDIR_RTL;
      return length;
    }
    case TOKEN_TABLE:
      return OnTable(token);
    case TOKEN_SPECIAL_CHAR: {
      auto codePoint = token.U32(SPECIAL_CHAR_CODE);
      if (!codePoint) return -1;
      CodePointText(*codePoint);
      return length;
    }
    case TOKEN_CHAR_ATTRIBUTE: {
      auto code = token.I32(CHAR_ATTRIBUTE_CODE);
      if (!code) return -1;
      uint32_t bits = static_cast<uint32_t>(*code);
      if (bits & ATTR_ON) {
        bits &= ~static_cast<uint32_t>(ATTR_ON);
        if (bits && (bits & kAllAttributes) == bits) attributes_ |= bits;
      } else if (bits && (bits & kAllAttributes) == bits) {
        attributes_ &= ~bits;
      }
      return length;
    }
    case TOKEN_LIST_ITEM:
      return OnListItem(token);
    case TOKEN_INLINE:
      return OnInline(token);
    case TOKEN_BREAK_LONG:
    case TOKEN_BREAK_SHORT:
    case TOKEN_PARAGRAPH_END:
      ParagraphEnd();
      return length;
    case TOKEN_FIELD:
      return OnField(token);
    case TOKEN_LINE_BREAK:
      if (title_) {
        Content(" ");
      } else {
        BeforeContent(false);
        LineBreak();
      }
      return length;
    case TOKEN_TAB:
      if (title_) {
        Content(" ");
      } else {
        BeforeContent(false);
        Tab();
      }
      return length;
    case TOKEN_NOTE_PAIR: {
      auto first = token.I32(NOTE_PAIR_FIRST), second = token.I32(NOTE_PAIR_SECOND);
      if (!first || !second) return -1;
      if (*first != -1) OnNoteReference(NoteKind::kFootnote, *first);
      if (*second != -1) OnNoteReference(NoteKind::kEndnote, *second);
      return length;
    }
    case TOKEN_LINK:
      return OnLink(token);
    case TOKEN_BREAK: {
      auto kind = token.U8(BREAK_KIND);
      if (!kind) return -1;
      if (!title_ && (*kind == BREAK_PAGE || *kind == BREAK_RULE)) {
        EnsureNote();
        FinishParagraph(true);
        CloseLists();
        EnsureCell();
        Break(*kind);
        Flush();
      }
      return length;
    }
    case TOKEN_IMAGE:
      return OnImage(token);
    case TOKEN_MATH:
      return OnMath(token);
    case TOKEN_OUTLINE_LEVEL: {
      auto level = token.I32(OUTLINE_LEVEL_VALUE);
      if (!level) return -1;  // the module decides which paragraph is a heading
      return length;
    }
    case TOKEN_STYLE: {
      auto subtype = token.U8(STYLE_SUBTYPE);
      auto number = token.I32(STYLE_NUMBER);
      if (!subtype || !number) return -1;
      if (*subtype == STYLE_PARAGRAPH) pending_.style = *number;
      return length;
    }
    default:
      // Formatting the output does not show (fonts, regions, charsets,
      // outline entries) and codes of other parties: stepped over.
      return length;
  }
}

// --- tokens ----------------------------------------------------------------

int32_t Converter::OnText(const TokenView &token) {
  auto text = token.Counted(TEXT_RUN_COUNT, TEXT_RUN_TEXT);
  if (!text) return -1;
  if (!text->empty() && !SkipsMathText()) DocumentText(*text);
  return token.length();
}

int32_t Converter::OnField(const TokenView &token) {
  const int32_t length = token.length();
  auto subtype = token.U8(FIELD_SUBTYPE);
  if (!subtype) return -1;
  switch (*subtype) {
    case FIELD_NOTE1:
    case FIELD_NOTE2: {
      auto id = token.I32(FIELD_NOTE_ID);
      if (!id) return -1;
      OnNoteReference(*subtype == FIELD_NOTE1 ? NoteKind::kFootnote : NoteKind::kEndnote, *id);
      return length;
    }
    case FIELD_REF6:
    case FIELD_REF7: {
      auto id = token.U32(FIELD_REF_ID);
      if (!id) return -1;
      OnNoteReference(*subtype == FIELD_REF6 ? NoteKind::kComment : NoteKind::kReference,
                      static_cast<int32_t>(*id));
      return length;
    }
    case FIELD_DATE: {
      // The date's text may reach into the room after the length field's end.
      if (length < DATE_RUN_TEXT || length > INT32_MAX - SX_DATE_ROOM) return -1;
      const int32_t occupied = length + SX_DATE_ROOM;
      uint32_t count = sx_get_u32(token.data() + DATE_RUN_COUNT);
      if (count > static_cast<uint32_t>(occupied - DATE_RUN_TEXT)) return -1;
      if (count) DocumentText(token.Bytes(DATE_RUN_TEXT, static_cast<int32_t>(count)));
      return occupied;
    }
    default:
      return length;
  }
}

std::optional<NoteKind> Converter::RunNoteKind() const {
  if (noteMode_ & (SX_NOTE_LIST1 | SX_NOTE_LIST1B)) return NoteKind::kFootnote;
  if (noteMode_ & (SX_NOTE_LIST2 | SX_NOTE_LIST2B)) return NoteKind::kEndnote;
  if (noteMode_ & (SX_NOTE_REFS6 | SX_NOTE_ALL6)) return NoteKind::kComment;
  if (noteMode_ & (SX_NOTE_REFS7 | SX_NOTE_ALL7)) return NoteKind::kReference;
  return std::nullopt;
}

const std::string &Converter::LabelOf(NoteKind kind, int32_t id) {
  const std::pair<int, int32_t> key{static_cast<int>(kind), id};
  if (auto found = labels_.find(key); found != labels_.end()) return found->second;
  std::optional<std::string> label;
  if (kind == NoteKind::kFootnote || kind == NoteKind::kEndnote)
    label = requests_.ReaderNoteLabel(kind == NoteKind::kFootnote ? 0 : 1, id);
  if (labels_.size() >= kMaxCachedLabels) labels_.clear();
  return labels_.emplace(key, label && !label->empty() ? *label : NoteLabel(kind, id)).first->second;
}

void Converter::OnNoteReference(NoteKind kind, int32_t id) {
  if (title_) return;
  if (noteMode_ && RunNoteKind() == kind) {
    // The mark of the next note.
    CloseNoteElement();
    droppingNote_ = noteFilterArmed_ && noteFilter_.erase({static_cast<int>(kind), id}) == 0;
    note_ = Note{kind, id, false};
    OpenNote(note_);
    noteOpen_ = true;
    lastNote_ = note_;
    return;
  }
  BeforeContent();
  bool first = referenced_.insert({static_cast<int>(kind), id}).second;
  NoteReference(kind, id, first);
  renderedRefs_ |= intptr_t{1} << static_cast<int>(kind);
}

int32_t Converter::OnLink(const TokenView &token) {
  const int32_t length = token.length();
  auto subtype = token.U8(LINK_SUBTYPE);
  if (!subtype) return -1;
  if (SkipsMathText()) return length;  // an address found in the equation's text
  if (*subtype == LINK_START) {
    auto id = token.I32(LINK_ID);
    if (!id) return -1;
    if (title_) return length;
    EndLink();
    Link link;
    if (auto name = requests_.Name(*id)) link.address = ClassifyAddress(*name);
    if (link.address.kind == Address::Kind::kInternal) {
      link.targetId = targetIds_.IdFor(link.address.href);
      link.targetFile = requests_.TargetFile(*id);
    }
    link_ = std::move(link);
    linkText_.clear();
  } else if (*subtype == LINK_END) {
    if (!title_) EndLink();
  } else if (*subtype == LINK_TARGET) {
    auto target = token.U32(LINK_ID);  // a target carries its id where a start does
    if (!target) return -1;
    if (title_) return length;
    std::string name;
    if (auto counted = token.Counted(LINK_TARGET_NAME_LENGTH, LINK_TARGET_NAME)) {
      name = std::string(*counted);
    } else if (length >= LINK_TARGET_NAME) {
      return -1;  // a name whose count lies
    }
    if (name.empty()) name = std::string("target-") + std::to_string(*target);
    const std::string &id = targetIds_.IdFor(name);
    // A bookmark in a heading names the heading element itself.
    if (headingTarget_.empty() && !noteMode_ && PendingLevel() > 0) {
      headingTarget_ = id;
      targetsPlaced_.insert(id);
    } else if (targetsPlaced_.insert(id).second) {
      BeforeContent();
      Target(id);
    }
  }
  return length;
}

void Converter::EndLink() {
  if (!link_) return;
  if (paragraphOpen_) LinkEnded(*link_, linkText_);
  link_.reset();
  linkText_.clear();
}

int32_t Converter::OnListItem(const TokenView &token) {
  auto level = token.U8(LIST_ITEM_LEVEL), kind = token.U8(LIST_ITEM_KIND);
  auto list = token.U32(LIST_ITEM_LIST);
  auto label = token.Counted(LIST_ITEM_LABEL_LENGTH, LIST_ITEM_LABEL);
  if (!level || !kind || !list || !label) return -1;
  ListItem item;
  item.level = *level;
  item.kind = *kind == LIST_ORDERED ? uint8_t{LIST_ORDERED} : uint8_t{LIST_BULLET};
  item.list = *list;
  item.label = std::string(*label);
  const int32_t after = LIST_ITEM_LABEL + static_cast<int32_t>(label->size());
  if (token.length() >= after + LIST_ITEM_EXTRA) {  // a token that carries the format and number
    const uint8_t format = *token.U8(after + LIST_ITEM_FORMAT_AFTER_LABEL);
    item.format = format <= LIST_FORMAT_NONE ? format : uint8_t{LIST_FORMAT_UNKNOWN};
    item.number = *token.U32(after + LIST_ITEM_NUMBER_AFTER_LABEL);
  }
  if (title_) {
    std::string text;
    encoding_.Utf8(text, item.label, Escape::kNone);
    if (!text.empty()) Content(text + " ");
  } else if (!paragraphEmitted_) {
    pending_.item = std::move(item);
  }
  return token.length();
}

int32_t Converter::OnInline(const TokenView &token) {
  auto subtype = token.U8(INLINE_SUBTYPE);
  if (!subtype) return -1;
  const int32_t length = token.length();
  if (*subtype == INLINE_COMMENT_BY) {
    auto author = token.Counted(INLINE_AUTHOR_LENGTH, INLINE_AUTHOR);
    if (!author) return -1;
    const int32_t dateAt = INLINE_AUTHOR + static_cast<int32_t>(author->size());
    auto date = token.Counted(dateAt, dateAt + 4);
    if (!date) return -1;
    if (!title_) {
      BeforeContent();
      CloseAllInline();
      CommentBy(*author, date->substr(0, date->find('T')));  // the day, without the time
    }
    return length;
  }
  switch (*subtype) {
    case INLINE_INSERTED:
      attributes_ |= kAttrInserted;
      break;
    case INLINE_INSERTED_END:
      attributes_ &= ~kAttrInserted;
      break;
    case INLINE_DELETED:
      attributes_ |= kAttrDeleted;
      break;
    case INLINE_DELETED_END:
      attributes_ &= ~kAttrDeleted;
      break;
    case INLINE_RUBY:
    case INLINE_RUBY_TEXT:
    case INLINE_RUBY_END: {
      const RubyPart part = *subtype == INLINE_RUBY        ? RubyPart::kBase
                            : *subtype == INLINE_RUBY_TEXT ? RubyPart::kText
                                                           : RubyPart::kEnd;
      if (title_) {
        if (part != RubyPart::kBase) Content(part == RubyPart::kText ? " (" : ")");
        break;
      }
      // Inline elements close around the ruby's parts, so that they nest.
      BeforeContent(false);
      CloseAllInline();
      Ruby(part);
      break;
    }
    default:
      break;
  }
  return length;
}

// Inside a covered cell: everything up to its end is stepped over.
int32_t Converter::SkipCovered(const TokenView &token) {
  const int32_t length = token.length();
  if (token.code() == TOKEN_FIELD) {
    auto subtype = token.U8(FIELD_SUBTYPE);
    if (!subtype) return -1;
    if (*subtype == FIELD_DATE) return length <= INT32_MAX - SX_DATE_ROOM ? length + SX_DATE_ROOM : -1;
    return length;
  }
  if (token.code() != TOKEN_TABLE) return length;
  auto subtype = token.U8(TABLE_SUBTYPE);
  if (!subtype) return -1;
  if (*subtype == TABLE_START) ++skippedTables_;
  if (*subtype == TABLE_END && skippedTables_ > 0) {
    --skippedTables_;
    return length;
  }
  if (skippedTables_ > 0) return length;
  if (*subtype == TABLE_CELL_END) {
    skippingCell_ = false;
    return length;
  }
  if (*subtype == TABLE_START) return length;
  // A row or table that ends without the cell's end ends the cell too.
  skippingCell_ = false;
  return OnTable(token);
}

int32_t Converter::OnImage(const TokenView &token) {
  auto image = ParseImage(token);
  if (!image) return -1;
  if (title_) return token.length();
  BeforeContent();
  const PlacedImage placed = images_.Place(token.data(), *image);
  if (placed.writeFailed) return -1;
  Image(*image, placed);
  if (body_.size() > kBodyLimit) FlushBody(false);
  return token.length();
}

// --- content and inline elements -------------------------------------------------

// Text is converted into one scratch buffer that keeps its capacity, so a
// run of text costs no allocation.
void Converter::DocumentText(std::string_view text) {
  if (sectionStart_ && !title_ && headingText_.size() < kHeadingTextLimit)
    headingText_.append(text.substr(0, kHeadingTextLimit));
  converted_.clear();
  encoding_.Document(converted_, text, title_ ? Escape::kNone : textEscape_);
  Content(converted_);
}

void Converter::CodePointText(uint32_t codePoint) {
  converted_.clear();
  encoding_.CodePoint(converted_, codePoint, title_ ? Escape::kNone : textEscape_);
  Content(converted_);
}

void Converter::Content(std::string_view text) {
  if (title_) {
    if (!titleDone_) requests_.Write(encoding_.ForOutput(std::string(text)));
    return;
  }
  BeforeContent(text.find_first_not_of(" \t\n") != std::string::npos);
  if (link_ && linkText_.size() < kLinkTextLimit)
    linkText_ += text.substr(0, kLinkTextLimit - linkText_.size());
  Text(text);
  if (body_.size() > kBodyLimit) FlushBody(false);
}

// Content inside a table but outside its cells gets a cell of its own.
// Blanks, tabs and line breaks (visible false) open no inline element and do
// not make a paragraph worth writing on their own.
void Converter::BeforeContent(bool visible) {
  EnsureNote();
  if (!paragraphOpen_) EnsureCell();
  paragraphOpen_ = true;
  paragraphShown_ = paragraphShown_ || visible;
  Reconcile(visible);
}

void Converter::WantedInline(std::vector<Inline> &wanted) const {
  wanted.clear();
  bool showsLink = link_ && link_->address.kind != Address::Kind::kRefused;
  if (inlineStyle_ == InlineStyle::kFlat) {
    if (showsLink) wanted.push_back({true, 0});
    if (attributes_) wanted.push_back({false, attributes_});
  } else {
    for (uint32_t attribute : kAttributeOrder)
      if (attributes_ & attribute) wanted.push_back({false, attribute});
    if (showsLink) wanted.push_back({true, 0});
  }
}

// Brings the open inline elements in line with the attributes and link in
// force: closes from the innermost element that no longer applies, then opens
// what is missing (unless open is false). Called before content, so toggles
// without text between them leave no empty elements.
void Converter::Reconcile(bool open) {
  std::vector<Inline> &wanted = wantedInline_;  // kept, so that its capacity stays
  WantedInline(wanted);
  size_t keep = 0;
  if (inlineStyle_ == InlineStyle::kFlat) {
    while (keep < openInline_.size() && keep < wanted.size() && openInline_[keep] == wanted[keep]) ++keep;
  } else {
    while (keep < openInline_.size() &&
           std::find(wanted.begin(), wanted.end(), openInline_[keep]) != wanted.end())
      ++keep;
  }
  while (openInline_.size() > keep) {
    CloseInline(openInline_.back());
    openInline_.pop_back();
  }
  if (!open) return;
  for (const Inline &element : wanted) {
    if (std::find(openInline_.begin(), openInline_.end(), element) != openInline_.end()) continue;
    OpenInline(element);
    openInline_.push_back(element);
  }
}

void Converter::CloseAllInline() {
  while (!openInline_.empty()) {
    CloseInline(openInline_.back());
    openInline_.pop_back();
  }
}

void Converter::Flush() {
  if (droppingNote_) out_.clear();
  if (out_.empty()) return;
  if (encoding_.Converts())
    requests_.Write(encoding_.ForOutput(out_));
  else
    requests_.Write(out_);  // out_ keeps its capacity for the next block
  out_.clear();
}

}  // namespace sectex::conv
