/*
 * Turns lines of a small text notation into the binary tokens that converters read. SplitWords
 * cuts a line into words, AppendTokens takes a token word with its arguments and builds the
 * payload, and MakeToken puts the code and the length in front. Tokens are added to the caller's
 * string, so several lines can build one stream. Mistakes in the notation throw, and the tokens
 * made before the mistake stay in the string; damaged tokens are made on purpose with the word
 * "token" or by changing bytes afterwards.
 */
#include "tests/converters/fixture_tokens.h"

#include <map>
#include <stdexcept>

#include "sectex/tokens.h"

namespace sectex::test {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::runtime_error("bad hex digit");
}

// Keeps the low eight bits, so 256 becomes 0.
std::string U8Byte(uint32_t value) { return std::string(1, static_cast<char>(value)); }

// Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so "010" is 8. A negative
// number wraps: "-1" becomes 0xFFFFFFFF. A word that is no number throws.
uint32_t Number(const std::string &word) { return static_cast<uint32_t>(std::stoll(word, nullptr, 0)); }

// The attribute values without the bit for switching on, which AppendTokens adds for "on" and
// leaves out for "off".
const std::map<std::string, uint32_t> kAttributes = {
    {"b", ATTR_BOLD},          {"i", ATTR_ITALIC},      {"u", ATTR_UNDERLINE},          {"s", ATTR_STRIKE},
    {"sup", ATTR_SUPERSCRIPT}, {"sub", ATTR_SUBSCRIPT}, {"smallcaps", ATTR_SMALL_CAPS}, {"rtl", ATTR_RTL}};
const std::map<std::string, uint8_t> kInlineMarks = {{"ruby", INLINE_RUBY},         {"rt", INLINE_RUBY_TEXT},
                                                     {"/ruby", INLINE_RUBY_END},    {"ins", INLINE_INSERTED},
                                                     {"/ins", INLINE_INSERTED_END}, {"del", INLINE_DELETED},
                                                     {"/del", INLINE_DELETED_END}};

}  // namespace

// Blanks separate words, and quotes hold a word together, so "" yields an empty word that still
// counts as an argument. A '#' ends the line only where a word would start: a#b is one word. A
// closing quote ends its word even without a blank behind it.
std::vector<std::string> SplitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    if (line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i) {
        // A backslash that is the last character of the line has nothing to escape and is kept;
        // the missing quote is then reported below.
        if (line[i] != '\\' || i + 1 >= line.size()) {
          word += line[i];
          continue;
        }
        char e = line[++i];
        if (e == 'n')
          word += '\n';
        else if (e == 't')
          word += '\t';
        else if (e == 'x' && i + 2 < line.size()) {
          // Two hexadecimal digits make one byte: \x41 is 4 * 16 + 1 = 65. This is how zero bytes
          // and broken UTF-8 get into a fixture.
          word += static_cast<char>(HexDigit(line[i + 1]) * 16 + HexDigit(line[i + 2]));
          i += 2;
        } else
          word += e;
      }
      // The loop stops either at the closing quote or at the end of the line, and here it is the
      // latter.
      if (i >= line.size()) throw std::runtime_error("unterminated string");
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') word += line[i++];
    }
    words.push_back(word);
  }
  return words;
}

// Uses the helper from the token header, so fixtures follow the byte order that the readers
// expect.
std::string U32Bytes(uint32_t value) {
  std::string bytes(4, '\0');
  sx_put_u32(reinterpret_cast<uint8_t *>(bytes.data()), value);
  return bytes;
}

// The stated length includes the header: an empty payload gives 5, and a four-byte payload gives
// 9.
std::string MakeToken(uint8_t code, std::string_view payload) {
  return U8Byte(code) + U32Bytes(static_cast<uint32_t>(TOKEN_HEADER + payload.size())) + std::string(payload);
}

// The name ends at its first zero byte, so it may not contain one. The alt text is counted instead
// and needs no terminator.
std::string MakeImageToken(std::string_view name, uint32_t width, uint32_t height, uint32_t flags,
                           std::string_view alt) {
  std::string payload = std::string(name) + '\0';
  payload += U32Bytes(width) + U32Bytes(height) + U32Bytes(flags) + U32Bytes(0);
  // 4 + 9 * 4 + 21 = 61 bytes. With the four words before them, the alt count lies 77 bytes behind
  // the name's terminator.
  payload += std::string(61, '\0');  // word 6, the nine words and 21 unused bytes
  payload += U32Bytes(static_cast<uint32_t>(alt.size())) + std::string(alt);
  return MakeToken(TOKEN_IMAGE, payload);
}

// Each round of the loop takes one token word and exactly the arguments it needs, so one line can
// hold many tokens. A missing argument throws, but one too many is read as the next token word.
void AppendTokens(std::string_view line, std::string &bytes) {
  std::vector<std::string> w = SplitWords(line);
  size_t i = 0;
  // The references it hands out stay valid for the whole call, because w is not changed after the
  // split.
  auto next = [&]() -> const std::string & {
    if (i >= w.size()) throw std::runtime_error("missing argument in: " + std::string(line));
    return w[i++];
  };
  auto number = [&] { return Number(next()); };
  while (i < w.size()) {
    const std::string word = next();
    if (word == "text") {
      const std::string &text = next();
      bytes += MakeToken(TOKEN_TEXT_RUN, U32Bytes(static_cast<uint32_t>(text.size())) + text);
    } else if (word == "end") {
      bytes += MakeToken(TOKEN_PARAGRAPH_END, {});
    } else if (word == "break-short") {
      bytes += MakeToken(TOKEN_BREAK_SHORT, {});
    } else if (word == "on" || word == "off") {
      auto found = kAttributes.find(next());
      if (found == kAttributes.end()) throw std::runtime_error("unknown attribute");
      bytes += MakeToken(TOKEN_CHAR_ATTRIBUTE, U32Bytes(found->second + (word == "on" ? ATTR_ON : 0)));
    } else if (word == "style") {
      bytes += MakeToken(TOKEN_STYLE, U8Byte(STYLE_PARAGRAPH) + U32Bytes(number()));
    } else if (word == "outline") {
      bytes += MakeToken(TOKEN_OUTLINE_LEVEL, U32Bytes(number()));
    } else if (word == "format") {
      static const std::map<std::string, uint8_t> kAlign = {{"left", SX_ALIGN_LEFT},
                                                            {"center", SX_ALIGN_CENTER},
                                                            {"right", SX_ALIGN_RIGHT},
                                                            {"justify", SX_ALIGN_JUSTIFY}};
      // An unknown alignment makes at() throw instead of falling back to the left.
      bytes += MakeToken(TOKEN_PARAGRAPH_FORMAT,
                         U32Bytes(0) + U32Bytes(0) + U32Bytes(0) + U8Byte(kAlign.at(next())));
    } else if (word == "format+") {  // indent in twips, then ltr or rtl
      // Arguments are read into variables first, because C++ does not fix the order in which the
      // operands of a + are evaluated; two reads in one expression could swap them.
      const uint32_t indent = number();
      const uint32_t direction = next() == "rtl" ? SX_PDIR_RTL : SX_PDIR_LTR;
      bytes += MakeToken(TOKEN_PARAGRAPH_FORMAT,
                         U32Bytes(0) + U32Bytes(indent) + U32Bytes(direction) + U8Byte(SX_ALIGN_LEFT));
    } else if (word == "item") {
      uint32_t level = number();
      // A word other than "ordered" gives a bullet, without an error.
      uint8_t kind = next() == "ordered" ? LIST_ORDERED : LIST_BULLET;
      uint32_t list = number();
      const std::string &label = next();
      std::string payload = U8Byte(level) + U8Byte(kind) + U32Bytes(list) +
                            U32Bytes(static_cast<uint32_t>(label.size())) + label;
      // Looks at the next word without taking it, since the long form is optional. The two reads
      // that follow are separate statements to keep their order.
      if (i < w.size() && w[i] == "as") {  // the long form: "as" FORMAT NUMBER
        ++i;
        payload += U8Byte(number());
        payload += U32Bytes(number());
      }
      bytes += MakeToken(TOKEN_LIST_ITEM, payload);
    } else if (word == "table+" || word == "row+" || word == "cell+") {  // the long forms
      const uint8_t subtype = word == "table+" ? TABLE_START
                              : word == "row+" ? TABLE_ROW_START
                                               : TABLE_CELL_START;
      // "table+ 4 1" has a value and the last byte, "row+ 1" just the last byte, and "cell+ 2 3 1"
      // the value 2, the rows 3 and the last byte 1. Numbers that a form does not take are written
      // as 0, so the three have the same size.
      const uint32_t value = word == "row+" ? 0 : number();
      const uint32_t rows = word == "cell+" ? number() : 0;
      bytes += MakeToken(TOKEN_TABLE, U8Byte(subtype) + U32Bytes(value) + U32Bytes(rows) + U8Byte(number()));
    } else if (kInlineMarks.count(word)) {
      bytes += MakeToken(TOKEN_INLINE, U8Byte(kInlineMarks.at(word)));
    } else if (word == "by") {
      const std::string author = next();
      const std::string &date = next();
      bytes +=
          MakeToken(TOKEN_INLINE, U8Byte(INLINE_COMMENT_BY) + U32Bytes(static_cast<uint32_t>(author.size())) +
                                      author + U32Bytes(static_cast<uint32_t>(date.size())) + date);
    } else if (word == "table" || word == "cell") {
      uint8_t subtype = word == "table" ? TABLE_START : TABLE_CELL_START;
      bytes += MakeToken(TOKEN_TABLE, U8Byte(subtype) + U32Bytes(number()));
    } else if (word == "row" || word == "/cell" || word == "/row" || word == "/table") {
      uint8_t subtype = word == "row"     ? TABLE_ROW_START
                        : word == "/cell" ? TABLE_CELL_END
                        : word == "/row"  ? TABLE_ROW_END
                                          : TABLE_END;
      bytes += MakeToken(TOKEN_TABLE, U8Byte(subtype) + U32Bytes(0));
    } else if (word == "footnote" || word == "endnote") {
      uint8_t subtype = word == "footnote" ? FIELD_NOTE1 : FIELD_NOTE2;
      // Here a zero byte stands between the subtype and the number. The comment and ref7 fields
      // below have none, so their number starts one byte earlier.
      bytes += MakeToken(TOKEN_FIELD, U8Byte(subtype) + U8Byte(0) + U32Bytes(number()));
    } else if (word == "comment" || word == "ref7") {
      uint8_t subtype = word == "comment" ? FIELD_REF6 : FIELD_REF7;
      bytes += MakeToken(TOKEN_FIELD, U8Byte(subtype) + U32Bytes(number()));
    } else if (word == "notepair") {
      // Initialisers in one declaration run from left to right, so this order is certain.
      // "notepair 5 -1" gives 5 and 0xFFFFFFFF.
      uint32_t first = number(), second = number();
      bytes +=
          MakeToken(TOKEN_NOTE_PAIR, U8Byte(0) + std::string(24, '\0') + U32Bytes(first) + U32Bytes(second));
    } else if (word == "date") {
      // As the module leaves it: L = 16 + the delivered text (none), the
      // date's text written into the room behind.
      const std::string &text = next();
      // Built without MakeToken, which would count the text in the length. The 16 bytes are the
      // header's 5, the field's 2 and the 9 in front of the inner run's text. For "1 May" the
      // inner run states 9 + 5 = 14, while the outer length stays 16.
      std::string token = U8Byte(TOKEN_FIELD) + U32Bytes(16) + U8Byte(FIELD_DATE) + U8Byte(0) +
                          U8Byte(TOKEN_TEXT_RUN) + U32Bytes(static_cast<uint32_t>(9 + text.size())) +
                          U32Bytes(static_cast<uint32_t>(text.size())) + text;
      // Fills the rest of the room with fillers, so the token has the same size for each date; a
      // text longer than the room would be cut.
      token.resize(16 + SX_DATE_ROOM, static_cast<char>(TOKEN_FILLER));
      bytes += token;
    } else if (word == "link") {
      bytes += MakeToken(TOKEN_LINK, U8Byte(LINK_START) + U32Bytes(number()) + std::string(12, '\0'));
    } else if (word == "/link") {
      bytes += MakeToken(TOKEN_LINK, U8Byte(LINK_END));
    } else if (word == "target") {
      uint32_t id = number();
      const std::string &name = next();
      bytes += MakeToken(TOKEN_LINK, U8Byte(LINK_TARGET) + U32Bytes(id) +
                                         U32Bytes(static_cast<uint32_t>(name.size())) + name);
    } else if (word == "special") {
      // Always hexadecimal, unlike the other numbers: "special 2014" is the character 0x2014.
      bytes +=
          MakeToken(TOKEN_SPECIAL_CHAR, U32Bytes(static_cast<uint32_t>(std::stoul(next(), nullptr, 16))));
    } else if (word == "br") {
      bytes += MakeToken(TOKEN_LINE_BREAK, {});
    } else if (word == "tab") {
      bytes += MakeToken(TOKEN_TAB, {});
    } else if (word == "page" || word == "rule" || word == "column") {
      uint8_t kind = word == "page" ? BREAK_PAGE : word == "rule" ? BREAK_RULE : BREAK_COLUMN;
      bytes += MakeToken(TOKEN_BREAK, U8Byte(kind));
    } else if (word == "filler") {
      bytes += U8Byte(TOKEN_FILLER);
    } else if (word == "font") {
      uint32_t id = number();
      bytes += MakeToken(TOKEN_FONT_CHANGE, U32Bytes(id) + U32Bytes(number()));
    } else if (word == "image") {
      std::string name = next();
      uint32_t width = number(), height = number(), flags = number();
      // The alt text is a required argument; an image without one is written with "".
      bytes += MakeImageToken(name, width, height, flags, next());
    } else if (word == "math") {
      const std::string &display = next();
      // A word other than "display" gives 0.
      bytes += MakeToken(TOKEN_MATH, U8Byte(MATH_START) + U8Byte(display == "display" ? 1 : 0));
    } else if (word == "markup") {
      const std::string &markup = next();
      bytes += MakeToken(TOKEN_MATH,
                         U8Byte(MATH_MARKUP) + U32Bytes(static_cast<uint32_t>(markup.size())) + markup);
    } else if (word == "/math") {
      bytes += MakeToken(TOKEN_MATH, U8Byte(MATH_END));
    } else if (word == "token") {
      // The length is written as stated and not compared with the payload, which lets a test make
      // a token that claims more or less than it holds.
      uint8_t code = static_cast<uint8_t>(number());
      uint32_t length = number();
      bytes += U8Byte(code) + U32Bytes(length) + next();
    } else {
      // A misspelt word stops the test here instead of silently leaving a token out.
      throw std::runtime_error("unknown token word: " + word);
    }
  }
}

}  // namespace sectex::test
