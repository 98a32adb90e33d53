/*
 * Assembles token streams byte by byte for tests. The named builders lay out a payload and pass it
 * through Token, which computes the length field, to Unit, which appends the bytes and notes where
 * they began. Those noted starts are what Chunks later uses to cut the stream without splitting a
 * unit. Builders return the same object, so calls chain and their order is the order in the
 * stream.
 */
#include "tests/support/token_builder.h"

namespace sectex::test {

std::string U32(uint32_t value) {
  std::string out(4, '\0');
  sx_put_u32(reinterpret_cast<uint8_t *>(out.data()), value);
  return out;
}

// The last piece may be shorter: 7 bytes with n = 3 give 3, 3 and 1. n must not be 0, or the loop
// would not advance.
std::vector<std::string> SplitEvery(const std::string &bytes, size_t n) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < bytes.size(); at += n) pieces.push_back(bytes.substr(at, n));
  return pieces;
}

// Fills each chunk greedily. With units starting at 0, 6 and 16, 22 bytes in all and max 12, the
// chunks hold 6, 10 and 6 bytes.
std::vector<std::string> Tokens::Chunks(size_t max) const {
  std::vector<std::string> chunks;
  size_t chunkStart = 0;
  for (size_t i = 0; i < starts_.size(); ++i) {
    const size_t end = i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size();
    // The second test stops an empty chunk from being cut when the unit that overflows is already
    // the first in its chunk.
    if (end - chunkStart > max && starts_[i] > chunkStart) {
      chunks.push_back(bytes_.substr(chunkStart, starts_[i] - chunkStart));
      chunkStart = starts_[i];
    }
  }
  if (chunkStart < bytes_.size()) chunks.push_back(bytes_.substr(chunkStart));
  return chunks;
}

// The start is taken before appending, while the size is still the offset of the new unit.
Tokens &Tokens::Unit(std::string bytes) {
  starts_.push_back(bytes_.size());
  bytes_ += bytes;
  return *this;
}

// The length covers the code byte and the length field itself as well as the payload, so
// Text("Hi") has a 6-byte payload and length 11.
Tokens &Tokens::Token(uint8_t code, std::string_view payload) {
  return TokenWithLength(code, static_cast<int32_t>(TOKEN_HEADER + payload.size()), payload);
}

Tokens &Tokens::TokenWithLength(uint8_t code, int32_t length, std::string_view payload) {
  return Unit(U8(code) + I32(length) + std::string(payload));
}

Tokens &Tokens::Raw(std::string_view bytes) { return Unit(std::string(bytes)); }

Tokens &Tokens::Filler(int count) {
  // A filler is a lone byte without a length field, so it bypasses Token. Each is a unit of its
  // own, and a chunk may end between two of them.
  for (int i = 0; i < count; ++i) Unit(U8(TOKEN_FILLER));
  return *this;
}

// Totals include the 5-byte header: TOKEN_BREAK is 6 because one kind byte follows it, and
// TOKEN_TAB is 5 because nothing does.
int32_t Tokens::FixedLength(uint8_t code) {
  switch (code) {
    case TOKEN_FIXED9:
      return 9;
    case TOKEN_FILLER:
      return 1;
    case TOKEN_LINE_BREAK:
      return 5;
    case TOKEN_BREAK:
      return 6;
    case TOKEN_FIXED21:
      return 12;
    case TOKEN_TAB:
      return 5;
    case TOKEN_FIXED24:
      return 10;
    case TOKEN_FIXED33:
      return 21;
    case TOKEN_FIXED35:
      return 6;
    case TOKEN_FIXED36:
      return 7;
    case TOKEN_FIXED37:
      return 9;
    default:
      return 0;
  }
}

Tokens &Tokens::Fixed(uint8_t code) {
  if (code == TOKEN_FILLER) return Filler();
  const int32_t length = FixedLength(code);
  // TOKEN_FIXED33 gets 21 - 5 = 16 zero bytes. A code without a fixed length yields 0 here and
  // becomes a bare header.
  return Token(code,
               std::string(static_cast<size_t>(length > TOKEN_HEADER ? length - TOKEN_HEADER : 0), '\0'));
}

// The count is in bytes, not characters, so a two-byte UTF-8 letter counts as 2.
Tokens &Tokens::Text(std::string_view text) {
  return Token(TOKEN_TEXT_RUN, U32(static_cast<uint32_t>(text.size())) + std::string(text));
}
Tokens &Tokens::ParagraphEnd() { return Token(TOKEN_PARAGRAPH_END); }
Tokens &Tokens::BreakShort() { return Token(TOKEN_BREAK_SHORT); }
Tokens &Tokens::BreakLong(std::string_view payload) { return Token(TOKEN_BREAK_LONG, payload); }
Tokens &Tokens::ParagraphFormat(uint32_t flag, uint8_t formatByte, uint32_t indent) {
  // The payload order differs from the parameter order: indent and a zero word come before the
  // format byte.
  return Token(TOKEN_PARAGRAPH_FORMAT, U32(flag) + U32(indent) + U32(0) + U8(formatByte));
}
Tokens &Tokens::SpecialChar(uint32_t codePoint) { return Token(TOKEN_SPECIAL_CHAR, U32(codePoint)); }
Tokens &Tokens::ContentMark() { return Token(TOKEN_CONTENT_MARK); }
Tokens &Tokens::LineBreak() { return Token(TOKEN_LINE_BREAK); }
Tokens &Tokens::Tab() { return Token(TOKEN_TAB); }
Tokens &Tokens::Break(uint8_t kind) { return Token(TOKEN_BREAK, U8(kind)); }

Tokens &Tokens::Attr(int32_t code) { return Token(TOKEN_CHAR_ATTRIBUTE, I32(code)); }
Tokens &Tokens::Font(uint32_t id, int32_t size) { return Token(TOKEN_FONT_CHANGE, U32(id) + I32(size)); }
Tokens &Tokens::StyleIds(int32_t first, int32_t second) {
  return Token(TOKEN_STYLE_IDS, I32(first) + I32(second));
}
Tokens &Tokens::Style(uint8_t subtype, int32_t number) {
  return Token(TOKEN_STYLE, U8(subtype) + I32(number));
}
Tokens &Tokens::OutlineLevel(int32_t level) { return Token(TOKEN_OUTLINE_LEVEL, I32(level)); }
Tokens &Tokens::Nesting(uint8_t value) { return Token(TOKEN_NESTING, U8(value)); }
Tokens &Tokens::Region(uint32_t enter) { return Token(TOKEN_REGION, U32(enter)); }
Tokens &Tokens::Charset(uint32_t charset) { return Token(TOKEN_CHARSET, U32(charset)); }

Tokens &Tokens::FieldNote(uint8_t subtype, int32_t noteId, uint8_t kind) {
  // kind sits between the subtype and the id, unlike in FieldRef, where the id follows the subtype
  // directly.
  return Token(TOKEN_FIELD, U8(subtype) + U8(kind) + I32(noteId));
}
Tokens &Tokens::FieldRef(uint8_t subtype, uint32_t id) { return Token(TOKEN_FIELD, U8(subtype) + U32(id)); }
Tokens &Tokens::FieldPlain(uint8_t subtype) { return Token(TOKEN_FIELD, U8(subtype)); }

Tokens &Tokens::FieldDate(uint8_t format, std::string_view text) {
  const auto m = static_cast<uint32_t>(text.size());
  // Assembled by hand because Token would count the filler in the outer length. That length stops
  // at the end of the text: 5 bytes of text give 21. A complete text run, with its own header and
  // count, is nested inside.
  std::string token = U8(TOKEN_FIELD) + U32(DATE_RUN_TEXT + m) + U8(FIELD_DATE) + U8(format) +
                      U8(TOKEN_TEXT_RUN) + U32(TEXT_RUN_TEXT + m) + U32(m) + std::string(text);
  token += std::string(SX_DATE_ROOM, static_cast<char>(TOKEN_FILLER));
  // Added as one unit so that Chunks cannot separate the date from the filler behind it.
  return Unit(std::move(token));
}

Tokens &Tokens::NotePair(uint8_t kind, int32_t first, int32_t second) {
  // Zeros pad the gap between the kind byte and the first number. The subtraction relies on
  // NOTE_PAIR_FIRST lying beyond NOTE_PAIR_KIND.
  std::string payload =
      U8(kind) + std::string(NOTE_PAIR_FIRST - NOTE_PAIR_KIND - 1, '\0') + I32(first) + I32(second);
  return Token(TOKEN_NOTE_PAIR, payload);
}
// The word parameters are named after their byte offsets in the token: 5 header bytes, the subtype
// and a 4-byte id put word10 at offset 10.
Tokens &Tokens::LinkStart(int32_t id, uint32_t word10, uint32_t word14, uint32_t word18) {
  return Token(TOKEN_LINK, U8(LINK_START) + I32(id) + U32(word10) + U32(word14) + U32(word18));
}
Tokens &Tokens::LinkEnd() { return Token(TOKEN_LINK, U8(LINK_END)); }
Tokens &Tokens::LinkTarget(uint32_t id, std::string_view name) {
  return Token(TOKEN_LINK,
               U8(LINK_TARGET) + U32(id) + U32(static_cast<uint32_t>(name.size())) + std::string(name));
}

Tokens &Tokens::OutlineEntry(uint32_t level, uint32_t value, std::string_view text) {
  return Token(TOKEN_OUTLINE, U8(OUTLINE_ENTRY) + U32(level) + U32(value) +
                                  I32(static_cast<int32_t>(text.size())) + std::string(text));
}
Tokens &Tokens::OutlineSelect(uint32_t number) {
  return Token(TOKEN_OUTLINE, U8(OUTLINE_SELECT) + U32(number));
}
Tokens &Tokens::Table(uint8_t subtype, uint32_t value) {
  return Token(TOKEN_TABLE, U8(subtype) + U32(value));
}
Tokens &Tokens::ListItem(uint8_t level, uint8_t kind, uint32_t list, std::string_view label) {
  return Token(TOKEN_LIST_ITEM, U8(level) + U8(kind) + U32(list) + U32(static_cast<uint32_t>(label.size())) +
                                    std::string(label));
}

Tokens &Tokens::Image(std::string_view name, uint32_t width, uint32_t height, uint32_t flags,
                      std::string_view alt) {
  std::string payload(name);
  // The name ends with a zero byte instead of having a length, so every later offset depends on
  // it; q is the position just after that byte.
  payload += '\0';
  payload += U32(width) + U32(height) + U32(flags) + U32(0);  // q .. q+15
  // These 61 zero bytes put the alt length at q + 77. For a 5-byte name that is payload offset 83.
  payload += std::string(4 + 36 + 21, '\0');                  // word 6, nine words, unused
  payload += U32(static_cast<uint32_t>(alt.size())) + std::string(alt);
  return Token(TOKEN_IMAGE, payload);
}

}  // namespace sectex::test
