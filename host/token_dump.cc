/*
 * Turns a binary token stream into lines of text. TokenPrinter::Feed gathers chunks in a buffer,
 * TokenLength finds where the token at the front ends, and once all of it is there DescribeToken
 * builds its line, with the payload added by DescribePayload through a Fields object. Runs of
 * fillers are held back and printed as one line. Finish has to follow the last chunk, since it
 * writes out a run still held and tells whether the stream ended on a token boundary.
 */
#include "host/token_dump.h"

#include <cstdio>

#include "sectex/tokens.h"

namespace sectex::host {
namespace {

// clang-format off
const char *const kNames[TOKEN_MAX_CODE + 1] = {
    "TextRun",    "ParagraphFormat", "Table",       "SpecialChar", "CharAttribute", "StyleIds",
    "Region",     "ListItem",        "BreakLong",   "Fixed9",      "Field",         "Filler",
    "BreakShort", "ParagraphEnd",    "LineBreak",   "FontChange",  "NotePair",      "Link",
    "Break",      "Image",           "ContentMark", "Fixed21",     "Tab",           "Opaque23",
    "Fixed24",    "OutlineLevel",    "Nesting",     "Charset",     "Style",         "Opaque29",
    "Opaque30",   "Math",            "Inline",      "Fixed33",     "Opaque34",      "Fixed35",
    "Fixed36",    "Fixed37",         "Outline",     "Extension"};
// clang-format on

// Text shown between quotes, with control bytes and quotes escaped.
std::string Quoted(const uint8_t *text, size_t count) {
  // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable. A line feed comes out as
  // \x0a, which keeps the token on one line.
  std::string out = "\"";
  for (size_t i = 0; i < count; ++i) {
    const unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Collects the " name=value" pieces of one token in the order of the calls. A field that does not
// lie wholly inside length bytes is left out silently, so a short token just prints fewer fields.
// The token bytes are borrowed and must outlive the object.
class Fields {
 public:
  Fields(const uint8_t *token, size_t length) : token_(token), length_(length) {}
  bool Has(size_t offset, size_t bytes) const { return offset + bytes <= length_; }
  void U32(const char *name, size_t offset) {
    if (Has(offset, 4)) Add(name, std::to_string(sx_get_u32(token_ + offset)));
  }
  void I32(const char *name, size_t offset) {
    if (Has(offset, 4)) Add(name, std::to_string(sx_get_i32(token_ + offset)));
  }
  void U8(const char *name, size_t offset) {
    if (Has(offset, 1)) Add(name, std::to_string(token_[offset]));
  }
  // A text whose byte count is the u32 at countOffset.
  void Text(const char *name, size_t countOffset, size_t textOffset) {
    if (!Has(countOffset, 4)) return;
    // The count comes from the stream, so it is held against the token's length before the text is
    // read. One that is too large drops the whole field instead of cutting the text.
    const uint32_t count = sx_get_u32(token_ + countOffset);
    if (Has(textOffset, count)) Add(name, Quoted(token_ + textOffset, count));
  }
  void Add(const char *name, const std::string &value) { text_ += std::string(" ") + name + "=" + value; }
  const std::string &text() const { return text_; }

 private:
  const uint8_t *token_;
  size_t length_;
  std::string text_;
};

// Needs at least one byte, for the code. Where a case reads token directly instead of through
// Fields, it asks Has first or, for the image name, stops at length; a new case must do the same.
void DescribePayload(const uint8_t *token, size_t length, Fields &f) {
  switch (token[0]) {
    case TOKEN_TEXT_RUN:
      f.Text("text", TEXT_RUN_COUNT, TEXT_RUN_TEXT);
      break;
    case TOKEN_PARAGRAPH_FORMAT:
      f.U32("flag", PARAGRAPH_FORMAT_FLAG);
      f.U32("indent", PARAGRAPH_FORMAT_INDENT);
      if (f.Has(PARAGRAPH_FORMAT_DIRECTION, 4) && sx_get_u32(token + PARAGRAPH_FORMAT_DIRECTION))
        f.U32("direction", PARAGRAPH_FORMAT_DIRECTION);
      f.U8("align", PARAGRAPH_FORMAT_BYTE);
      break;
    case TOKEN_TABLE:
      f.U8("subtype", TABLE_SUBTYPE);
      f.U32("value", TABLE_VALUE);
      f.U32("rows", TABLE_ROWS);
      f.U8("flags", TABLE_FLAGS);
      break;
    case TOKEN_SPECIAL_CHAR:
      if (f.Has(SPECIAL_CHAR_CODE, 4)) {
        char code[16];
        // Pads to four digits and grows when needed: 0xA0 gives U+00A0, 0x1F600 gives U+1F600.
        std::snprintf(code, sizeof(code), "U+%04X", sx_get_u32(token + SPECIAL_CHAR_CODE));
        f.Add("char", code);
      }
      break;
    case TOKEN_CHAR_ATTRIBUTE:
      if (f.Has(CHAR_ATTRIBUTE_CODE, 4)) {
        // One number carries both the attribute and its switch: ATTR_ON + 3 prints on=3, plain 3
        // prints off=3.
        const int32_t code = sx_get_i32(token + CHAR_ATTRIBUTE_CODE);
        f.Add(code >= ATTR_ON ? "on" : "off", std::to_string(code >= ATTR_ON ? code - ATTR_ON : code));
      }
      break;
    case TOKEN_STYLE_IDS:
      f.I32("first", STYLE_IDS_FIRST);
      f.I32("second", STYLE_IDS_SECOND);
      break;
    case TOKEN_REGION:
      f.U32("enter", REGION_ENTER);
      break;
    case TOKEN_LIST_ITEM:
      f.U8("level", LIST_ITEM_LEVEL);
      f.U8("kind", LIST_ITEM_KIND);
      f.U32("list", LIST_ITEM_LIST);
      f.Text("label", LIST_ITEM_LABEL_LENGTH, LIST_ITEM_LABEL);
      if (f.Has(LIST_ITEM_LABEL_LENGTH, 4)) {
        // The label varies in length, so the fields behind it are placed from its end: a label of
        // 3 bytes puts after at LIST_ITEM_LABEL + 3.
        const size_t after = LIST_ITEM_LABEL + sx_get_u32(token + LIST_ITEM_LABEL_LENGTH);
        f.U8("format", after + LIST_ITEM_FORMAT_AFTER_LABEL);
        f.U32("number", after + LIST_ITEM_NUMBER_AFTER_LABEL);
      }
      break;
    case TOKEN_FIELD:
      f.U8("subtype", FIELD_SUBTYPE);
      if (f.Has(FIELD_SUBTYPE, 1)) {
        // The subtype decides how the bytes behind it are read. One not named here prints no more
        // than its number.
        const uint8_t subtype = token[FIELD_SUBTYPE];
        if (subtype == FIELD_NOTE1 || subtype == FIELD_NOTE2) {
          f.U8("kind", FIELD_NOTE_KIND);
          f.I32("note", FIELD_NOTE_ID);
        } else if (subtype == FIELD_REF6 || subtype == FIELD_REF7) {
          f.U32("id", FIELD_REF_ID);
        } else if (subtype == FIELD_DATE) {
          f.U8("format", DATE_FORMAT);
          f.Text("text", DATE_RUN_COUNT, DATE_RUN_TEXT);
        }
      }
      break;
    case TOKEN_FONT_CHANGE:
      f.U32("font", FONT_CHANGE_ID);
      f.I32("size", FONT_CHANGE_SIZE);
      break;
    case TOKEN_NOTE_PAIR:
      f.U8("kind", NOTE_PAIR_KIND);
      f.I32("first", NOTE_PAIR_FIRST);
      f.I32("second", NOTE_PAIR_SECOND);
      break;
    case TOKEN_LINK:
      f.U8("subtype", LINK_SUBTYPE);
      // The value at LINK_ID is printed signed as "id" for a start, but unsigned as "target" for a
      // target.
      if (f.Has(LINK_SUBTYPE, 1) && token[LINK_SUBTYPE] == LINK_START) f.I32("id", LINK_ID);
      if (f.Has(LINK_SUBTYPE, 1) && token[LINK_SUBTYPE] == LINK_TARGET) {
        f.U32("target", LINK_ID);
        f.Text("name", LINK_TARGET_NAME_LENGTH, LINK_TARGET_NAME);
      }
      break;
    case TOKEN_INLINE:
      f.U8("subtype", INLINE_SUBTYPE);
      f.Text("author", INLINE_AUTHOR_LENGTH, INLINE_AUTHOR);
      break;
    case TOKEN_BREAK:
      f.U8("kind", BREAK_KIND);
      break;
    case TOKEN_IMAGE: {
      // The name has no count and ends at a NUL, which is searched for inside the token; without
      // one, nothing is printed. The other offsets count from q, the byte after the NUL: for
      // "a.png", q is IMAGE_NAME + 6.
      size_t end = IMAGE_NAME;
      while (end < length && token[end] != 0) ++end;
      if (end >= length) break;
      f.Add("name", Quoted(token + IMAGE_NAME, end - IMAGE_NAME));
      const size_t q = end + 1;
      f.U32("width", q + IMAGE_WIDTH);
      f.U32("height", q + IMAGE_HEIGHT);
      f.U32("flags", q + IMAGE_FLAGS);
      f.Text("alt", q + IMAGE_ALT_LENGTH, q + IMAGE_ALT);
      break;
    }
    case TOKEN_MATH:
      f.U8("subtype", MATH_SUBTYPE);
      if (f.Has(MATH_SUBTYPE, 1) && token[MATH_SUBTYPE] == MATH_START) f.U8("display", MATH_DISPLAY);
      if (f.Has(MATH_SUBTYPE, 1) && token[MATH_SUBTYPE] == MATH_MARKUP)
        f.Text("markup", MATH_MARKUP_COUNT, MATH_MARKUP_TEXT);
      break;
    case TOKEN_OUTLINE_LEVEL:
      f.I32("level", OUTLINE_LEVEL_VALUE);
      break;
    case TOKEN_NESTING:
      f.U8("value", NESTING_VALUE);
      break;
    case TOKEN_CHARSET:
      f.U32("charset", CHARSET_VALUE);
      break;
    case TOKEN_STYLE:
      f.U8("subtype", STYLE_SUBTYPE);
      f.I32("style", STYLE_NUMBER);
      break;
    case TOKEN_OUTLINE:
      f.U8("subtype", OUTLINE_SUBTYPE);
      if (f.Has(OUTLINE_SUBTYPE, 1) && token[OUTLINE_SUBTYPE] == OUTLINE_ENTRY) {
        f.U32("level", OUTLINE_ENTRY_LEVEL);
        f.Text("text", OUTLINE_ENTRY_COUNT, OUTLINE_ENTRY_TEXT);
      } else if (f.Has(OUTLINE_SUBTYPE, 1) && token[OUTLINE_SUBTYPE] == OUTLINE_SELECT) {
        f.U32("entry", OUTLINE_SELECT_NUMBER);
      }
      break;
    // These codes still get a line, with the name and length that DescribeToken puts in front.
    default:
      break;
  }
}

// The token's length, 0 when not all of its header is there, -1 when invalid.
int64_t TokenLength(const uint8_t *token, size_t size) {
  if (size == 0) return 0;
  // Checked before the header size, so a bad code is reported from its first byte instead of after
  // a wait for more.
  if (token[0] > TOKEN_MAX_CODE) return -1;
  // A filler is a single byte without a length, so it must be caught before the header is asked
  // for.
  if (token[0] == TOKEN_FILLER) return 1;
  if (size < TOKEN_HEADER) return 0;
  const int32_t length = sx_get_i32(token + 1);
  // The stored length counts the header too, so a smaller one cannot be right.
  return length < TOKEN_HEADER ? -1 : length;
}

}  // namespace

const char *TokenName(uint8_t code) { return code <= TOKEN_MAX_CODE ? kNames[code] : "Invalid"; }

std::string DescribeToken(const uint8_t *token, size_t size) {
  const int64_t length = TokenLength(token, size);
  // Covers an invalid token, a cut header and a payload that runs past size. Bytes behind the
  // token are ignored.
  if (length <= 0 || static_cast<size_t>(length) > size) return {};
  Fields fields(token, static_cast<size_t>(length));
  if (token[0] != TOKEN_FILLER) DescribePayload(token, static_cast<size_t>(length), fields);
  return std::string(TokenName(token[0])) + " length=" + std::to_string(length) + fields.text();
}

// Prints the held run, if there is one: three fillers from offset 10 give "10 Filler length=1
// count=3". It has to run before any other line is written, or the offsets would come out of
// order.
void TokenPrinter::FlushFillers() {
  if (fillers_ == 0) return;
  out_ << fillerStart_ << " Filler length=1";
  if (fillers_ > 1) out_ << " count=" << fillers_;
  out_ << '\n';
  fillers_ = 0;
}

// After an invalid token the next boundary is unknown, so all later input is ignored.
void TokenPrinter::Feed(const uint8_t *bytes, size_t size) {
  if (invalid_) return;
  pending_.insert(pending_.end(), bytes, bytes + size);
  size_t at = 0;
  while (at < pending_.size()) {
    const int64_t length = TokenLength(pending_.data() + at, pending_.size() - at);
    if (length < 0) {
      FlushFillers();
      // The code shown may itself be valid, since a stored length below the header size also ends
      // here.
      out_ << offset_ << " invalid token: code " << static_cast<int>(pending_[at]) << '\n';
      invalid_ = true;
      break;
    }
    // The token is not complete yet; its bytes stay in pending_ for the next call.
    if (length == 0 || static_cast<size_t>(length) > pending_.size() - at) break;
    if (pending_[at] == TOKEN_FILLER) {
      // The run is not flushed when a chunk ends, so fillers split over two calls still share a
      // line.
      if (fillers_++ == 0) fillerStart_ = offset_;
    } else {
      FlushFillers();
      out_ << offset_ << ' ' << DescribeToken(pending_.data() + at, static_cast<size_t>(length)) << '\n';
    }
    at += static_cast<size_t>(length);
    // at counts within pending_, offset_ from the start of the stream; both must move together.
    offset_ += static_cast<uint64_t>(length);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

bool TokenPrinter::Finish() {
  FlushFillers();
  // An invalid token leaves its bytes in pending_ and has had its own line, so it is not reported
  // again as incomplete.
  if (!invalid_ && !pending_.empty())
    out_ << offset_ << " incomplete token: " << pending_.size() << " bytes\n";
  return !invalid_ && pending_.empty();
}

}  // namespace sectex::host
