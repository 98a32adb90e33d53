// Writing tokens in the byte layouts of sectex/tokens.h.
#include "readers/common/token_queue.h"

#include <algorithm>
#include <cstring>

#include "readers/common/limits.h"
#include "sectex/tokens.h"

namespace kit {

// Builds a byte queue of tagged, length-prefixed tokens and hands it out again in whole units. The
// writer methods share one pattern: Begin or Append reserves room at end_, then the fields are
// stored at fixed offsets, with counted text behind them. Drain copies units from head_ and
// advances it, while UnitSize reads the lengths the writers stored, so a wrong length would
// misplace every later boundary. Stream positions stay constant when storage is compacted, because
// dropped_ grows by what is removed. A hold caps what Drain may release, which leaves a queued
// token reachable through At for changes.
std::string_view Utf8Prefix(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  // text[max] is the first byte left out. If it continues a character, the cut moves back to that
  // character's lead byte: with bytes 61 C3 A9 and max 2, end goes from 2 to 1 and only 61 is
  // kept.
  size_t end = max;
  // Step back over continuation bytes to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

namespace {

// The bytes of the token at token, with a date field's room: the queue only
// holds tokens it wrote, so their lengths are sound.
size_t UnitSize(const uint8_t *token) {
  // A filler is a single byte with no length field, so the read below must not happen for it.
  if (token[0] == TOKEN_FILLER) return 1;
  size_t length = sx_get_u32(token + 1);
  // The stored length of a date field leaves out the filler room behind it; adding it here keeps
  // Drain from parting the two.
  if (token[0] == TOKEN_FIELD && token[FIELD_SUBTYPE] == FIELD_DATE) length += SX_DATE_ROOM;
  return length;
}

}  // namespace

size_t TokenQueue::Releasable() const {
  if (!held_) return end_;
  // Turns the held stream position into an index into bytes_: with dropped_ 100 and a hold at 150
  // the limit is index 50, and with head_ at 20 size() gives 30. The maximum with head_ keeps
  // size() from wrapping when the hold lies before what was already drained.
  return static_cast<size_t>(std::max<uint64_t>(holdFrom_ - dropped_, head_));
}

void TokenQueue::Hold(uint64_t position) {
  // The first hold wins; a second call changes nothing until Release.
  if (held_) return;
  held_ = true;
  holdFrom_ = position;
}

uint8_t *TokenQueue::At(uint64_t position) {
  // Null covers both a token already drained and a position not yet written. The position must be
  // one taken from Position() before a token was written, as nothing here checks that it falls on
  // a token's start.
  if (position < dropped_ + head_ || position >= Position()) return nullptr;
  // The pointer is good only until the next append or drain, since either may move the bytes.
  return bytes_.data() + (position - dropped_);
}

// Lets the caller tell an empty queue from a first unit too large for its buffer, a case in which
// Drain moves nothing.
size_t TokenQueue::FrontUnit() const { return empty() ? 0 : UnitSize(bytes_.data() + head_); }

size_t TokenQueue::Drain(uint8_t *out, size_t max) {
  size_t moved = 0;
  const size_t available = size();
  const uint8_t *start = bytes_.data() + head_;
  while (moved < available) {
    const size_t unit = UnitSize(start + moved);
    // Stops at the first unit that does not fit, and never skips ahead to a smaller one: units of
    // 10, 20 and 15 bytes with max 32 give 30.
    if (moved + unit > max) break;
    moved += unit;
  }
  if (moved == 0) return 0;  // an empty queue may have no storage to copy from
  std::memcpy(out, start, moved);
  head_ += moved;
  if (head_ == end_) {
    // Fully drained, so the indexes restart at zero and the storage is reused. dropped_ takes over
    // the count, which leaves Position() unchanged.
    dropped_ += head_;
    head_ = end_ = 0;
  } else if (head_ > 64 * 1024 && head_ * 2 > end_) {
    // Compacts only when the drained front is larger than the rest, so each move copies fewer
    // bytes than it frees. With head_ 70000 and end_ 100000, 30000 bytes move, dropped_ grows by
    // 70000 and end_ becomes 30000.
    std::memmove(bytes_.data(), bytes_.data() + head_, end_ - head_);
    dropped_ += head_;
    end_ -= head_;
    head_ = 0;
  }
  return moved;
}

uint8_t *TokenQueue::Append(size_t length) {
  // The vector's size serves as capacity and end_ marks the used part. Growth at least doubles it:
  // size 100, end_ 90 and length 30 give 200, not 120. Resizing may move the storage, so token
  // pointers taken earlier must not be used afterwards.
  if (bytes_.size() - end_ < length) bytes_.resize(std::max(end_ + length, 2 * bytes_.size()));
  uint8_t *room = bytes_.data() + end_;
  end_ += length;
  return room;
}

// A token's header, and its other bytes zero until the caller writes them.
uint8_t *TokenQueue::Begin(uint8_t code, size_t length) {
  uint8_t *token = Append(length);
  token[0] = code;
  sx_put_u32(token + 1, static_cast<uint32_t>(length));
  // Reused storage still has bytes of older tokens, hence the zeroing. length must be at least
  // TOKEN_HEADER, or the subtraction wraps.
  std::memset(token + TOKEN_HEADER, 0, length - TOKEN_HEADER);
  return token;
}

void TokenQueue::TextRun(std::string_view text) {
  // Every byte is written here: no zeroing first.
  uint8_t *token = Append(TEXT_RUN_TEXT + text.size());
  token[0] = TOKEN_TEXT_RUN;
  // The token length counts header and text together, while the count below is of the text alone.
  sx_put_u32(token + 1, static_cast<uint32_t>(TEXT_RUN_TEXT + text.size()));
  sx_put_u32(token + TEXT_RUN_COUNT, static_cast<uint32_t>(text.size()));
  std::memcpy(token + TEXT_RUN_TEXT, text.data(), text.size());
}

void TokenQueue::ParagraphFormat(uint32_t flag, uint32_t indent, uint32_t direction, uint8_t alignment) {
  uint8_t *token = Begin(TOKEN_PARAGRAPH_FORMAT, PARAGRAPH_FORMAT_LENGTH);
  sx_put_u32(token + PARAGRAPH_FORMAT_FLAG, flag);
  sx_put_u32(token + PARAGRAPH_FORMAT_INDENT, indent);
  sx_put_u32(token + PARAGRAPH_FORMAT_DIRECTION, direction);
  token[PARAGRAPH_FORMAT_BYTE] = alignment;
}

void TokenQueue::Table(uint8_t subtype, uint32_t value) {
  uint8_t *token = Begin(TOKEN_TABLE, TABLE_LENGTH);
  token[TABLE_SUBTYPE] = subtype;
  sx_put_u32(token + TABLE_VALUE, value);
}

void TokenQueue::Table(uint8_t subtype, uint32_t value, uint32_t rows, uint8_t flags) {
  // The long form shares its token code with the short one; the length in the header differs with
  // the form.
  uint8_t *token = Begin(TOKEN_TABLE, TABLE_LONG_LENGTH);
  token[TABLE_SUBTYPE] = subtype;
  sx_put_u32(token + TABLE_VALUE, value);
  sx_put_u32(token + TABLE_ROWS, rows);
  token[TABLE_FLAGS] = flags;
}

void TokenQueue::CharAttribute(int32_t code) {
  uint8_t *token = Begin(TOKEN_CHAR_ATTRIBUTE, CHAR_ATTRIBUTE_LENGTH);
  // Signed values are stored as their 32-bit pattern, so -1 becomes FFFFFFFF and a reader has to
  // cast back.
  sx_put_u32(token + CHAR_ATTRIBUTE_CODE, static_cast<uint32_t>(code));
}

void TokenQueue::Region(bool enter) {
  uint8_t *token = Begin(TOKEN_REGION, REGION_LENGTH);
  sx_put_u32(token + REGION_ENTER, enter ? 1 : 0);
}

void TokenQueue::ListItem(uint8_t level, uint8_t kind, uint32_t list, std::string_view label, uint8_t format,
                          uint32_t number) {
  uint8_t *token = Begin(TOKEN_LIST_ITEM, LIST_ITEM_LABEL + label.size() + LIST_ITEM_EXTRA);
  token[LIST_ITEM_LEVEL] = level;
  token[LIST_ITEM_KIND] = kind;
  sx_put_u32(token + LIST_ITEM_LIST, list);
  sx_put_u32(token + LIST_ITEM_LABEL_LENGTH, static_cast<uint32_t>(label.size()));
  std::memcpy(token + LIST_ITEM_LABEL, label.data(), label.size());
  // The label has no fixed size, so format and number are placed from its end; a reader needs the
  // label length to find them.
  uint8_t *after = token + LIST_ITEM_LABEL + label.size();
  after[LIST_ITEM_FORMAT_AFTER_LABEL] = format;
  sx_put_u32(after + LIST_ITEM_NUMBER_AFTER_LABEL, number);
}

void TokenQueue::Inline(uint8_t subtype) {
  uint8_t *token = Begin(TOKEN_INLINE, INLINE_LENGTH);
  token[INLINE_SUBTYPE] = subtype;
}

void TokenQueue::CommentBy(std::string_view author, std::string_view date) {
  // The 4 is the date's own length field, which sits right behind the author. For a 5-byte author
  // it starts at INLINE_AUTHOR + 5 and the date at INLINE_AUTHOR + 9.
  uint8_t *token = Begin(TOKEN_INLINE, INLINE_AUTHOR + author.size() + 4 + date.size());
  token[INLINE_SUBTYPE] = INLINE_COMMENT_BY;
  sx_put_u32(token + INLINE_AUTHOR_LENGTH, static_cast<uint32_t>(author.size()));
  std::memcpy(token + INLINE_AUTHOR, author.data(), author.size());
  uint8_t *dateField = token + INLINE_AUTHOR + author.size();
  sx_put_u32(dateField, static_cast<uint32_t>(date.size()));
  std::memcpy(dateField + 4, date.data(), date.size());
}

void TokenQueue::NoteField(uint8_t subtype, int32_t id) {
  uint8_t *token = Begin(TOKEN_FIELD, FIELD_NOTE_LENGTH);
  token[FIELD_SUBTYPE] = subtype;
  token[FIELD_NOTE_KIND] = 0;
  sx_put_u32(token + FIELD_NOTE_ID, static_cast<uint32_t>(id));
}

void TokenQueue::ReferenceField(uint8_t subtype, uint32_t id) {
  uint8_t *token = Begin(TOKEN_FIELD, FIELD_REF_LENGTH);
  token[FIELD_SUBTYPE] = subtype;
  sx_put_u32(token + FIELD_REF_ID, id);
}

void TokenQueue::DateField(uint8_t format, std::string_view cached) {
  uint8_t *token = Begin(TOKEN_FIELD, DATE_RUN_TEXT + cached.size());
  token[FIELD_SUBTYPE] = FIELD_DATE;
  token[DATE_FORMAT] = format;
  // The cached date is a complete text run nested inside the field, with its own code, length and
  // count.
  token[DATE_RUN] = TOKEN_TEXT_RUN;
  sx_put_u32(token + DATE_RUN_LENGTH, static_cast<uint32_t>(TEXT_RUN_TEXT + cached.size()));
  sx_put_u32(token + DATE_RUN_COUNT, static_cast<uint32_t>(cached.size()));
  std::memcpy(token + DATE_RUN_TEXT, cached.data(), cached.size());
  // This must come last: Append may move the storage and leave token dangling. The room is made of
  // one-byte fillers, so it is a valid run of tokens by itself.
  std::memset(Append(SX_DATE_ROOM), TOKEN_FILLER, SX_DATE_ROOM);
}

void TokenQueue::ParagraphEnd() { Begin(TOKEN_PARAGRAPH_END, TOKEN_HEADER); }

void TokenQueue::LineBreak() { Begin(TOKEN_LINE_BREAK, LINE_BREAK_LENGTH); }

void TokenQueue::FontChange(uint32_t font, int32_t size) {
  uint8_t *token = Begin(TOKEN_FONT_CHANGE, FONT_CHANGE_LENGTH);
  sx_put_u32(token + FONT_CHANGE_ID, font);
  sx_put_u32(token + FONT_CHANGE_SIZE, static_cast<uint32_t>(size));
}

void TokenQueue::LinkStart(int32_t id) {
  uint8_t *token = Begin(TOKEN_LINK, LINK_START_LENGTH);
  token[LINK_SUBTYPE] = LINK_START;
  sx_put_u32(token + LINK_ID, static_cast<uint32_t>(id));
  sx_put_u32(token + LINK_WORD10, 0);
  sx_put_u32(token + LINK_WORD14, 0);
  sx_put_u32(token + LINK_WORD18, 0);
}

void TokenQueue::LinkEnd() {
  uint8_t *token = Begin(TOKEN_LINK, LINK_END_LENGTH);
  token[LINK_SUBTYPE] = LINK_END;
}

void TokenQueue::LinkTarget(uint32_t id, std::string_view name) {
  uint8_t *token = Begin(TOKEN_LINK, LINK_TARGET_NAME + name.size());
  token[LINK_SUBTYPE] = LINK_TARGET;
  sx_put_u32(token + LINK_ID, id);
  sx_put_u32(token + LINK_TARGET_NAME_LENGTH, static_cast<uint32_t>(name.size()));
  std::memcpy(token + LINK_TARGET_NAME, name.data(), name.size());
}

void TokenQueue::Break(uint8_t kind) {
  uint8_t *token = Begin(TOKEN_BREAK, BREAK_LENGTH);
  token[BREAK_KIND] = kind;
}

void TokenQueue::Image(std::string_view name, uint32_t width, uint32_t height, uint32_t flags,
                       std::string_view alt) {
  // q is the offset just past the name and its closing zero byte; the remaining fields are counted
  // from there. An 8-byte name gives IMAGE_NAME + 9.
  const size_t q = IMAGE_NAME + name.size() + 1;
  uint8_t *token = Begin(TOKEN_IMAGE, q + IMAGE_ALT + alt.size());
  std::memset(token + IMAGE_NAME, 0, q + IMAGE_ALT - IMAGE_NAME);
  std::memcpy(token + IMAGE_NAME, name.data(), name.size());
  sx_put_u32(token + q + IMAGE_WIDTH, width);
  sx_put_u32(token + q + IMAGE_HEIGHT, height);
  sx_put_u32(token + q + IMAGE_FLAGS, flags);
  sx_put_u32(token + q + IMAGE_ALT_LENGTH, static_cast<uint32_t>(alt.size()));
  std::memcpy(token + q + IMAGE_ALT, alt.data(), alt.size());
}

void TokenQueue::Tab() { Begin(TOKEN_TAB, TAB_LENGTH); }

void TokenQueue::OutlineLevel(int32_t level) {
  uint8_t *token = Begin(TOKEN_OUTLINE_LEVEL, OUTLINE_LEVEL_LENGTH);
  sx_put_u32(token + OUTLINE_LEVEL_VALUE, static_cast<uint32_t>(level));
}

void TokenQueue::OutlineEntry(uint32_t level, uint32_t value, std::string_view text) {
  // The cut falls between characters, and both the token length and the count below must use kept,
  // not text.
  const std::string_view kept = Utf8Prefix(text, kMaxNameBytes);
  uint8_t *token = Begin(TOKEN_OUTLINE, OUTLINE_ENTRY_TEXT + kept.size());
  token[OUTLINE_SUBTYPE] = OUTLINE_ENTRY;
  sx_put_u32(token + OUTLINE_ENTRY_LEVEL, level);
  sx_put_u32(token + OUTLINE_ENTRY_VALUE, value);
  sx_put_u32(token + OUTLINE_ENTRY_COUNT, static_cast<uint32_t>(kept.size()));
  std::memcpy(token + OUTLINE_ENTRY_TEXT, kept.data(), kept.size());
}

void TokenQueue::OutlineSelect(uint32_t number) {
  uint8_t *token = Begin(TOKEN_OUTLINE, OUTLINE_SELECT_NUMBER + 4);
  token[OUTLINE_SUBTYPE] = OUTLINE_SELECT;
  sx_put_u32(token + OUTLINE_SELECT_NUMBER, number);
}

void TokenQueue::Charset(uint32_t charset) {
  uint8_t *token = Begin(TOKEN_CHARSET, CHARSET_LENGTH);
  sx_put_u32(token + CHARSET_VALUE, charset);
}

void TokenQueue::Style(uint8_t subtype, int32_t number) {
  uint8_t *token = Begin(TOKEN_STYLE, STYLE_LENGTH);
  token[STYLE_SUBTYPE] = subtype;
  sx_put_u32(token + STYLE_NUMBER, static_cast<uint32_t>(number));
}

void TokenQueue::MathStart(bool display) {
  uint8_t *token = Begin(TOKEN_MATH, MATH_START_LENGTH);
  token[MATH_SUBTYPE] = MATH_START;
  token[MATH_DISPLAY] = display ? 1 : 0;
}

void TokenQueue::MathMarkup(std::string_view markup) {
  // Drain never splits a token, so a piece larger than the reader's chunk could not be handed out;
  // the caller has to divide long markup.
  uint8_t *token = Begin(TOKEN_MATH, MATH_MARKUP_TEXT + markup.size());
  token[MATH_SUBTYPE] = MATH_MARKUP;
  sx_put_u32(token + MATH_MARKUP_COUNT, static_cast<uint32_t>(markup.size()));
  std::memcpy(token + MATH_MARKUP_TEXT, markup.data(), markup.size());
}

void TokenQueue::MathEnd() {
  uint8_t *token = Begin(TOKEN_MATH, MATH_END_LENGTH);
  token[MATH_SUBTYPE] = MATH_END;
}

}  // namespace kit
