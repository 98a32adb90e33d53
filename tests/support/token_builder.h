// Builds token streams for tests: a document as a short chain of tokens,
// every number little-endian, with the token boundaries kept so the stream
// can be cut into reader chunks the way a reader delivers them.
//
//   Tokens doc;
//   doc.Style(2, 1).Text("Title").ParagraphEnd().Text("Body").ParagraphEnd();
//   auto chunks = doc.Chunks(4096);
#ifndef SECTEX_TESTS_SUPPORT_TOKEN_BUILDER_H
#define SECTEX_TESTS_SUPPORT_TOKEN_BUILDER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sectex/tokens.h"

namespace sectex::test {

class Tokens {
 public:
  // The bytes built so far.
  const std::string &bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  // Offsets where each token (or unit: a date field with its room) starts.
  const std::vector<size_t> &starts() const { return starts_; }

  // Cuts the stream into chunks of at most max bytes, each ending on a token
  // boundary. A unit larger than max goes into a chunk of its own.
  std::vector<std::string> Chunks(size_t max = TOKEN_READ_MAX) const;

  // --- generic ---------------------------------------------------------
  // A token of code with this payload; its length field counts 5 + payload.
  Tokens &Token(uint8_t code, std::string_view payload = {});
  // Same, with the length field set to length whatever the payload is.
  Tokens &TokenWithLength(uint8_t code, int32_t length, std::string_view payload = {});
  // Bytes appended as they are, as one unit.
  Tokens &Raw(std::string_view bytes);
  Tokens &Filler(int count = 1);
  // Fixed-length codes (9, 14, 18, 21, 22, 24, 33, 35, 36, 37) with a zero payload.
  Tokens &Fixed(uint8_t code);
  static int32_t FixedLength(uint8_t code);  // 0 when the code has none

  // --- text and paragraphs ---------------------------------------------
  Tokens &Text(std::string_view text);
  Tokens &ParagraphEnd();
  Tokens &BreakShort();
  Tokens &BreakLong(std::string_view payload = {});
  Tokens &ParagraphFormat(uint32_t flag, uint8_t formatByte = SX_ALIGN_LEFT, uint32_t indent = 0);
  Tokens &SpecialChar(uint32_t codePoint);
  Tokens &ContentMark();
  Tokens &LineBreak();
  Tokens &Tab();
  Tokens &Break(uint8_t kind = BREAK_PAGE);

  // --- formatting ------------------------------------------------------
  Tokens &Attr(int32_t code);  // raw CharAttribute code
  Tokens &AttrOn(int32_t attribute) { return Attr(ATTR_ON + attribute); }
  Tokens &AttrOff(int32_t attribute) { return Attr(attribute); }
  Tokens &Font(uint32_t id, int32_t size);
  Tokens &StyleIds(int32_t first, int32_t second);
  Tokens &Style(uint8_t subtype, int32_t number);
  Tokens &ParagraphStyle(int32_t number) { return Style(STYLE_PARAGRAPH, number); }
  Tokens &OutlineLevel(int32_t level);
  Tokens &Nesting(uint8_t value);
  Tokens &Region(uint32_t enter);
  Tokens &Charset(uint32_t charset);

  // --- notes, fields, links --------------------------------------------
  Tokens &FieldNote(uint8_t subtype, int32_t noteId, uint8_t kind = 0);  // subtype 0 or 1
  Tokens &FieldRef(uint8_t subtype, uint32_t id);                        // subtype 6 or 7
  Tokens &FieldPlain(uint8_t subtype);                                   // 2, 3, 4, 8.. : no payload
  // A date field as a reader delivers it: L = 16 + text size, then 80 Filler bytes.
  Tokens &FieldDate(uint8_t format, std::string_view text = {});
  Tokens &NotePair(uint8_t kind, int32_t first, int32_t second);
  Tokens &LinkStart(int32_t id, uint32_t word10 = 0, uint32_t word14 = 0, uint32_t word18 = 0);
  Tokens &LinkEnd();
  Tokens &LinkTarget(uint32_t id, std::string_view name = {});

  // --- outline, structure ----------------------------------------------
  Tokens &OutlineEntry(uint32_t level, uint32_t value, std::string_view text);
  Tokens &OutlineSelect(uint32_t number);
  Tokens &Table(uint8_t subtype, uint32_t value = 0);
  Tokens &ListItem(uint8_t level, uint8_t kind, uint32_t list, std::string_view label);
  // An image token: name, dimensions in twips, flags, and the alt text.
  Tokens &Image(std::string_view name, uint32_t width, uint32_t height, uint32_t flags = 0,
                std::string_view alt = {});

 private:
  Tokens &Unit(std::string bytes);
  std::string bytes_;
  std::vector<size_t> starts_;
};

// Little-endian pieces for hand-made payloads.
std::string U32(uint32_t value);
inline std::string I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
inline std::string U8(uint8_t value) { return std::string(1, static_cast<char>(value)); }

// Cuts bytes into pieces of n bytes, ignoring token boundaries.
std::vector<std::string> SplitEvery(const std::string &bytes, size_t n);

}  // namespace sectex::test

#endif
