// Dumping token streams for tests.
#include "tests/readers/token_dump.h"

#include "sectex/tokens.h"

namespace docx_test {
namespace {

// Takes an explicit count, so the text needs no terminator. Quotes and newlines inside it are
// copied unescaped, and an expected string in a test has to contain them as they are.
std::string Quoted(const uint8_t *text, size_t n) {
  return "\"" + std::string(reinterpret_cast<const char *>(text), n) + "\"";
}

// Codes from ATTR_ON up switch an attribute on, and subtracting ATTR_ON gives the code that
// switches it off. ATTR_ON + ATTR_BOLD becomes "+b" and plain ATTR_BOLD "-b"; an unknown code
// keeps its sign, as in "+?".
std::string AttributeName(int32_t code) {
  const bool on = code >= ATTR_ON;
  const int32_t bit = on ? code - ATTR_ON : code;
  const char *name = bit == ATTR_BOLD          ? "b"
                     : bit == ATTR_ITALIC      ? "i"
                     : bit == ATTR_UNDERLINE   ? "u"
                     : bit == ATTR_STRIKE      ? "s"
                     : bit == ATTR_SUPERSCRIPT ? "sup"
                     : bit == ATTR_SUBSCRIPT   ? "sub"
                     : bit == ATTR_SMALL_CAPS  ? "smallcaps"
                     : bit == ATTR_RTL         ? "rtl"
                                               : "?";
  return std::string(on ? "+" : "-") + name;
}

// A list item's number format and number, when the token carries them.
std::string ListExtra(const uint8_t *t, size_t length) {
  // The label has variable length, so the fields behind it are found from its end, not at a fixed
  // offset.
  const size_t after = LIST_ITEM_LABEL + sx_get_u32(t + LIST_ITEM_LABEL_LENGTH);
  // A token that ends before these fields is valid; its line then stops after the label.
  if (after + LIST_ITEM_EXTRA > length) return "";
  return " format " + std::to_string(t[after + LIST_ITEM_FORMAT_AFTER_LABEL]) + " number " +
         std::to_string(sx_get_u32(t + after + LIST_ITEM_NUMBER_AFTER_LABEL));
}

// Turns one token into one line. The first byte picks the kind, and length is the whole token,
// header included, already checked against the stream by DumpLines. It matters only for kinds with
// optional or trailing parts: tables, list items and images.
std::string Describe(const uint8_t *t, size_t length) {
  switch (t[0]) {
    case TOKEN_TEXT_RUN:
      return "text " + Quoted(t + TEXT_RUN_TEXT, sx_get_u32(t + TEXT_RUN_COUNT));
    case TOKEN_PARAGRAPH_FORMAT:
      return "pformat " + std::to_string(sx_get_u32(t + PARAGRAPH_FORMAT_FLAG)) + " " +
             std::to_string(sx_get_u32(t + PARAGRAPH_FORMAT_INDENT)) + " " +
             std::to_string(t[PARAGRAPH_FORMAT_BYTE]) +
             (sx_get_u32(t + PARAGRAPH_FORMAT_DIRECTION) == SX_PDIR_RTL ? " rtl" : "");
    case TOKEN_TABLE: {
      const uint32_t value = sx_get_u32(t + TABLE_VALUE);
      // The short form has no row count or flags, so it reads as one row without flags. A short
      // cell of value 2 prints "cell 2"; a long one with 3 rows and the border flag prints "cell 2
      // rows 3 bordered".
      const bool longForm = length >= TABLE_LONG_LENGTH;
      const uint32_t rows = longForm ? sx_get_u32(t + TABLE_ROWS) : 1;
      const uint8_t flags = longForm ? t[TABLE_FLAGS] : 0;
      const std::string bordered = flags & TABLE_FLAG_BORDERED ? " bordered" : "";
      switch (t[TABLE_SUBTYPE]) {
        case TABLE_START:
          return "table start " + std::to_string(value) + bordered;
        case TABLE_ROW_START:
          return flags & TABLE_FLAG_HEADER ? "row header" : "row";
        case TABLE_CELL_START:
          return "cell " + std::to_string(value) + (rows != 1 ? " rows " + std::to_string(rows) : "") +
                 bordered;
        case TABLE_CELL_END:
          return "/cell";
        case TABLE_ROW_END:
          return "/row";
        case TABLE_END:
          return "table end";
        default:
          return "table ?";
      }
    }
    case TOKEN_MATH:
      switch (t[MATH_SUBTYPE]) {
        case MATH_START:
          return t[MATH_DISPLAY] ? "math display" : "math inline";
        case MATH_MARKUP:
          return "markup " + Quoted(t + MATH_MARKUP_TEXT, sx_get_u32(t + MATH_MARKUP_COUNT));
        case MATH_END:
          return "/math";
        default:
          return "math ?";
      }
    case TOKEN_CHAR_ATTRIBUTE:
      return AttributeName(sx_get_i32(t + CHAR_ATTRIBUTE_CODE));
    case TOKEN_REGION:
      return sx_get_u32(t + REGION_ENTER) ? "region enter" : "region leave";
    case TOKEN_LIST_ITEM:
      return "list " + std::to_string(t[LIST_ITEM_LEVEL]) +
             (t[LIST_ITEM_KIND] == LIST_BULLET ? " bullet " : " ordered ") +
             std::to_string(sx_get_u32(t + LIST_ITEM_LIST)) + " " +
             Quoted(t + LIST_ITEM_LABEL, sx_get_u32(t + LIST_ITEM_LABEL_LENGTH)) + ListExtra(t, length);
    case TOKEN_FIELD:
      switch (t[FIELD_SUBTYPE]) {
        case FIELD_NOTE1:
          // The printed note kinds count from 0, one below the number in the constant's name.
          return "note0 " + std::to_string(sx_get_i32(t + FIELD_NOTE_ID));
        case FIELD_NOTE2:
          return "note1 " + std::to_string(sx_get_i32(t + FIELD_NOTE_ID));
        case FIELD_REF6:
          return "comment " + std::to_string(sx_get_u32(t + FIELD_REF_ID));
        case FIELD_DATE:
          // Only the token itself is printed here; DumpLines checks the filler that follows a
          // date.
          return "date " + std::to_string(t[DATE_FORMAT]) + " " +
                 Quoted(t + DATE_RUN_TEXT, sx_get_u32(t + DATE_RUN_COUNT));
        default:
          return "field ?";
      }
    case TOKEN_PARAGRAPH_END:
      return "end";
    case TOKEN_LINE_BREAK:
      return "br";
    case TOKEN_FONT_CHANGE:
      return "font " + std::to_string(sx_get_u32(t + FONT_CHANGE_ID)) + " " +
             std::to_string(sx_get_i32(t + FONT_CHANGE_SIZE));
    case TOKEN_LINK:
      switch (t[LINK_SUBTYPE]) {
        case LINK_START:
          return "link " + std::to_string(sx_get_i32(t + LINK_ID));
        case LINK_END:
          return "/link";
        case LINK_TARGET:
          return "target " + std::to_string(sx_get_u32(t + LINK_ID)) + " " +
                 Quoted(t + LINK_TARGET_NAME, sx_get_u32(t + LINK_TARGET_NAME_LENGTH));
        default:
          return "link ?";
      }
    case TOKEN_BREAK:
      return std::string("break ") + (t[BREAK_KIND] == BREAK_PAGE     ? "page"
                                      : t[BREAK_KIND] == BREAK_COLUMN ? "column"
                                                                      : "rule");
    case TOKEN_IMAGE: {
      const std::string name(reinterpret_cast<const char *>(t + IMAGE_NAME));
      // The name ends with a zero byte and the remaining fields start right after it: for "a.png",
      // 5 characters, q is IMAGE_NAME + 6.
      const size_t q = IMAGE_NAME + name.size() + 1;
      // The size, flags and alt length lie before IMAGE_ALT, so this check has to come before they
      // are read.
      if (q + IMAGE_ALT > length) return "error: short image";
      return "image \"" + name + "\" " + std::to_string(sx_get_u32(t + q + IMAGE_WIDTH)) + "x" +
             std::to_string(sx_get_u32(t + q + IMAGE_HEIGHT)) +
             " flags=" + std::to_string(sx_get_u32(t + q + IMAGE_FLAGS)) +
             " alt=" + Quoted(t + q + IMAGE_ALT, sx_get_u32(t + q + IMAGE_ALT_LENGTH));
    }
    case TOKEN_TAB:
      return "tab";
    case TOKEN_OUTLINE_LEVEL:
      return "outline " + std::to_string(sx_get_i32(t + OUTLINE_LEVEL_VALUE));
    case TOKEN_OUTLINE:
      // Just the select subtype is told apart; any other value is printed as an entry.
      if (t[OUTLINE_SUBTYPE] == OUTLINE_SELECT)
        return "select " + std::to_string(sx_get_u32(t + OUTLINE_SELECT_NUMBER));
      return "entry " + std::to_string(sx_get_u32(t + OUTLINE_ENTRY_LEVEL)) + " " +
             Quoted(t + OUTLINE_ENTRY_TEXT, sx_get_u32(t + OUTLINE_ENTRY_COUNT));
    case TOKEN_CHARSET:
      return "charset " + std::to_string(sx_get_u32(t + CHARSET_VALUE));
    case TOKEN_STYLE:
      return "style " + std::to_string(sx_get_i32(t + STYLE_NUMBER));
    case TOKEN_INLINE:
      if (t[INLINE_SUBTYPE] == INLINE_COMMENT_BY) {
        // Two counted strings stand back to back, so the date's position depends on the author's
        // length. With a 3-byte author, the date's length is at INLINE_AUTHOR + 3 and its text at
        // INLINE_AUTHOR + 7.
        const uint32_t author = sx_get_u32(t + INLINE_AUTHOR_LENGTH);
        const uint8_t *date = t + INLINE_AUTHOR + author;
        return "by " + Quoted(t + INLINE_AUTHOR, author) + " " + Quoted(date + 4, sx_get_u32(date));
      }
      return "inline " + std::to_string(t[INLINE_SUBTYPE]);
    default:
      return "code " + std::to_string(t[0]);
  }
}

}  // namespace

// Walks the stream by each token's own length. After a malformed token the start of the next one
// is unknown, so the walk stops there, keeping the lines so far with the error as the last one.
std::vector<std::string> DumpLines(const std::vector<uint8_t> &tokens) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < tokens.size()) {
    const uint8_t *t = tokens.data() + at;
    // Filler is a single byte without a header, so it is tested before the header size. It belongs
    // only behind a date, where the loop below consumes it.
    if (t[0] == TOKEN_FILLER) {
      lines.push_back("error: stray filler");
      return lines;
    }
    if (tokens.size() - at < TOKEN_HEADER) {
      lines.push_back("error: cut token");
      return lines;
    }
    const size_t length = sx_get_u32(t + 1);
    // The length includes the header. A smaller value, such as 0, would keep the walk from
    // advancing past this token.
    if (length < TOKEN_HEADER || at + length > tokens.size()) {
      lines.push_back("error: bad length");
      return lines;
    }
    lines.push_back(Describe(t, length));
    at += length;
    // A date is followed by SX_DATE_ROOM filler bytes that its length does not include. The inner
    // loop moves at over them, so the walk resumes at the next token; a stream that ends too early
    // is an error as well.
    if (t[0] == TOKEN_FIELD && t[FIELD_SUBTYPE] == FIELD_DATE) {
      for (int i = 0; i < SX_DATE_ROOM; ++i, ++at) {
        if (at >= tokens.size() || tokens[at] != TOKEN_FILLER) {
          lines.push_back("error: date room");
          return lines;
        }
      }
    }
  }
  return lines;
}

std::string Dump(const std::vector<uint8_t> &tokens, const std::vector<std::string> &skip) {
  std::string out;
  for (const std::string &line : DumpLines(tokens)) {
    // The word ends at the first space, or is the whole line when there is none. Skipping "table"
    // drops both "table start 3" and "table end", while skipping "cell" leaves "/cell" in place.
    const std::string word = line.substr(0, line.find(' '));
    bool skipped = false;
    for (const std::string &s : skip) skipped = skipped || word == s;
    if (skipped) continue;
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

}  // namespace docx_test
