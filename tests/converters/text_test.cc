// Document and reader text as the converters write it: runs copied whole,
// and every byte that ends a run escaped, replaced or encoded as before.
#include "converters/common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sectex/base.h"

namespace sectex::conv {
namespace {

// Both expectations leave out the "[" that the test puts in front of its output.
struct Case {
  const char *name;
  std::string text;
  std::string markup;  // UTF-8 output, markup escaped
  std::string plain;   // UTF-8 output, nothing escaped
};

// The number of replacement characters matters: a well-formed but unwanted character such as C2
// 85, and the encoded surrogate ED A0 80, give one for the whole sequence, while the overlong C0
// AF and the cut E2 82 give one for each byte.
const Case kCases[] = {
    {"ascii", "plain words", "plain words", "plain words"},
    {"markup characters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f", "a&b<c>d\"e'f"},
    {"line ends and tabs", "a\tb\nc\rd", "a b c d", "a b c d"},
    {"controls",
     std::string("a\x01"
                 "b\x7f",
                 4),
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"},
    {"two, three and four bytes", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!",
     "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80!"},
    {"a C1 control", "x\xC2\x85y", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
    {"an encoded surrogate", "x\xED\xA0\x80y", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
    {"a noncharacter", "x\xEF\xBF\xBEy", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
    {"a replacement character", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy", "x\xEF\xBF\xBDy"},
    {"an overlong sequence", "x\xC0\xAFy", "x\xEF\xBF\xBD\xEF\xBF\xBDy", "x\xEF\xBF\xBD\xEF\xBF\xBDy"},
    {"a sequence cut at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"a lone continuation byte", "\x80<", "\xEF\xBF\xBD&lt;", "\xEF\xBF\xBD<"},
};

TEST(Encoding, Utf8TextGoesInRunsAndCleansWhatEndsThem) {
  const Encoding encoding(SX_CHARSET_UTF8);
  for (const Case &c : kCases) {
    for (bool markup : {true, false}) {
      const Escape escape = markup ? Escape::kMarkup : Escape::kNone;
      const std::string &expected = markup ? c.markup : c.plain;
      // The text already in the strings must survive, which shows that both calls append instead
      // of overwriting.
      std::string document = "[", reader = "[";
      // With UTF-8 as the target, document text and reader text share one encoding, so both calls
      // must give the same result.
      encoding.Document(document, c.text, escape);
      encoding.Utf8(reader, c.text, escape);
      EXPECT_EQ(document, "[" + expected) << c.name << (markup ? " (markup)" : "");
      EXPECT_EQ(reader, "[" + expected) << c.name << (markup ? " (markup)" : "");
    }
  }
}

TEST(Encoding, ALegacyCharsetKeepsItsOwnBytesAndEscapesReaderText) {
  const Encoding encoding(7);  // a single-byte charset: neither UTF-8 nor UTF-16
  std::string document;
  encoding.Document(document, "\xE9t\xE9 <b> & \x01", Escape::kMarkup);
  // The bytes E9 pass through undecoded, but the control's replacement, U+FFFD, is written as a
  // numeric reference.
  EXPECT_EQ(document, "\xE9t\xE9 &lt;b&gt; &amp; &#65533;");
  std::string reader;
  encoding.Utf8(reader, "\xC3\xA9t\xC3\xA9 <b>", Escape::kMarkup);
  // Reader text arrives as UTF-8 and is decoded first: C3 A9 is U+00E9, hence 233.
  EXPECT_EQ(reader, "&#233;t&#233; &lt;b&gt;");
  std::string plain;
  encoding.Utf8(plain, "\xC3\xA9t\xC3\xA9", Escape::kNone);
  // Without markup no reference can be written, so each character, not each of its bytes, becomes
  // one question mark.
  EXPECT_EQ(plain, "?t?");
}

// The width is inclusive and counts characters, not bytes: the two accented words take 3 + 1 + 3 =
// 7 columns in 11 bytes, so they share a line at 7 and part at 6. A word longer than the width
// gets a line of its own and is never split. Text without words still gives one empty line, not an
// empty list.
TEST(WrapWords, BreaksAtBlanksAndJoinsWordsWithOneBlank) {
  const struct {
    const char *text;
    size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"", 10, {""}},
      {"   ", 10, {""}},
      {"one two three", 7, {"one two", "three"}},
      {"  one   two  three  ", 9, {"one two", "three"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"averyverylongword fits", 5, {"averyverylongword", "fits"}},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9", 7, {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9"}},
      {"\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9", 6, {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
      // A word of no width (continuation bytes only) is glued to the next.
      {"\x80 ab cd",
       5,
       {"\x80"
        "ab cd"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(WrapWords(c.text, c.width), c.lines) << "[" << c.text << "] " << c.width;
}

}  // namespace
}  // namespace sectex::conv
