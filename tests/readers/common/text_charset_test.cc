// The reader kit's charset piece: byte order marks, the strict UTF-8 check,
// the web's labels, detection, and conversion into UTF-8 however the input
// is cut into pieces.
#include "readers/common/text_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "readers/common/reader_error.h"

namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes. Expected strings repeat it once for
// each mark, so the number of marks is checked and not only their presence.
const std::string kFffd = "\xEF\xBF\xBD";

// Gives the converter the whole input in one call. The true argument says that no more bytes
// follow, so a character cut off at the end has to come out as U+FFFD instead of being held back.
std::string ConvertWhole(const std::string &charset, std::string_view bytes) {
  kit::Utf8Converter converter(charset);
  std::string out;
  converter.Convert(bytes, true, out);
  return out;
}

TEST(ByteOrderMark, FindsEachMarkAndNothingElse) {
  struct Case {
    std::string head;
    std::string charset;  // "" for none
    size_t length;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBFtext", "UTF-8", 3},
      {"\xFF\xFEt\x00", "UTF-16LE", 2},
      {"\xFE\xFF\x00t", "UTF-16BE", 2},
      {"\xEF\xBB", "", 0},  // cut short
      {"<html>", "", 0},
      {"", "", 0},
  };
  for (const Case &c : cases) {
    const auto mark = kit::FindByteOrderMark(c.head);
    if (c.charset.empty()) {
      EXPECT_FALSE(mark) << c.head;
    } else {
      // An ASSERT, since the next lines dereference the optional and must not run when no mark was
      // found.
      ASSERT_TRUE(mark) << c.head;
      EXPECT_EQ(mark->charset, c.charset);
      EXPECT_EQ(mark->length, c.length);
    }
  }
}

TEST(IsUtf8, AcceptsWellFormedAndRefusesEveryIllFormedKind) {
  struct Case {
    std::string bytes;
    bool whole;    // with cutTailAllowed = false
    bool sampled;  // with cutTailAllowed = true
  };
  // The two flags differ only for input that ends inside a character which could still become well
  // formed. In "a\xC3" the byte C3 awaits one continuation, so it fails as a whole text but passes
  // as a sample. "a\xF0\x80" fails both ways: after F0 the second byte must lie in 90..BF, so no
  // further bytes could complete it. The same bound on second bytes refuses ED A0 (surrogates) and
  // F4 90 (above U+10FFFF).
  const std::vector<Case> cases = {
      {"plain ascii", true, true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, true},
      {"\xF4\x8F\xBF\xBF", true, true},    // U+10FFFF
      {"\xC0\x80", false, false},          // overlong NUL
      {"\xC1\xBF", false, false},          // overlong
      {"\xE0\x80\x80", false, false},      // overlong three-byte
      {"\xF0\x80\x80\x80", false, false},  // overlong four-byte
      {"\xED\xA0\x80", false, false},      // a surrogate
      {"\xF4\x90\x80\x80", false, false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false, false},  // no such lead byte
      {"\x80", false, false},              // a lone continuation
      {"a\xC3", false, true},              // cut tail
      {"a\xF0\x9F\x98", false, true},      // cut tail
      {"a\xE2\x82z", false, false},        // cut inside, not at the end
      {"a\xF0\x80", false, false},         // no tail of a well-formed character
  };
  for (const Case &c : cases) {
    EXPECT_EQ(kit::IsUtf8(c.bytes, false), c.whole) << c.bytes;
    EXPECT_EQ(kit::IsUtf8(c.bytes, true), c.sampled) << c.bytes;
  }
}

TEST(NormalizeCharsetName, MapsLabelsToCharsetsThatOpen) {
  // Case and surrounding blanks don't matter, as " ISO-8859-1\t" and "CP1252" show. Several labels
  // map to a wider charset than they name: ASCII and Latin-1 give WINDOWS-1252, gb2312 and gbk
  // give GB18030.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"latin1", "WINDOWS-1252"},
      {" ISO-8859-1\t", "WINDOWS-1252"},
      {"us-ascii", "WINDOWS-1252"},
      {"CP1252", "WINDOWS-1252"},
      {"utf8", "UTF-8"},
      {"UTF-8", "UTF-8"},
      {"sjis", "CP932"},
      {"Shift_JIS", "CP932"},
      {"windows-31j", "CP932"},
      {"euc-kr", "CP949"},
      {"gb2312", "GB18030"},
      {"gbk", "GB18030"},
      {"big5", "BIG5-HKSCS"},
      {"euc-jp", "EUC-JP"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {"koi8-r", "KOI8-R"},
      {"koi8-u", "KOI8-U"},
      {"ibm866", "IBM866"},
      {"iso-8859-9", "WINDOWS-1254"},
      {"tis-620", "CP874"},
      {"iso-8859-8-i", "ISO-8859-8"},
      {"x-mac-cyrillic", "MAC-CYRILLIC"},
      {"mac", "MACINTOSH"},
      {"utf-16", "UTF-16LE"},
      {"utf-16be", "UTF-16BE"},
      {"iso-8859-16", "ISO-8859-16"},
      {"windows-1258", "WINDOWS-1258"},
  };
  for (const auto &[label, charset] : cases) {
    EXPECT_EQ(kit::NormalizeCharsetName(label), charset) << label;
    // The converter's constructor throws for a charset it can't open, so this proves that the
    // mapped name is usable and not just spelled as expected.
    EXPECT_NO_THROW(kit::Utf8Converter{charset}) << charset;
  }
}

TEST(NormalizeCharsetName, LeavesUnknownAndUndecodableLabelsUnknown) {
  // The empty string is the answer for "unknown". Blank labels count as empty, some names of real
  // charsets are refused on purpose, and "utf-8x" and "latin" would slip through if labels were
  // matched by prefix.
  for (const char *label : {"", "   ", "bogus", "utf-7", "iso-2022-kr", "hz-gb-2312", "replacement",
                            "x-user-defined", "utf-8x", "latin"}) {
    EXPECT_EQ(kit::NormalizeCharsetName(label), "") << label;
  }
}

TEST(DetectCharset, TellsCommonCharsetsApart) {
  std::string russian;
  std::string japanese;
  // Repeating the sentences gives detection a sample much longer than a single line to judge by.
  for (int i = 0; i < 20; ++i) {
    russian += "Съешь же ещё этих мягких французских булок, да выпей чаю. ";
    japanese += "日本語の文章を正しく判定できるかどうかを確かめるための文です。";
  }
  struct Case {
    std::string sample;
    std::string charset;
  };
  // Pure ASCII is also valid UTF-8, so it is reported as UTF-8 and not as a legacy charset.
  const std::vector<Case> cases = {
      {"plain <b>ascii</b> text", "UTF-8"},
      {russian, "UTF-8"},
      {ConvertWhole("UTF-8", russian), "UTF-8"},
  };
  for (const Case &c : cases) EXPECT_EQ(kit::DetectCharset(c.sample), c.charset);

  // Text in a legacy charset, made by converting the UTF-8 text with iconv.
  const auto encoded = [](const std::string &utf8, const char *charset) {
    iconv_t handle = iconv_open(charset, "UTF-8");
    // Twice the UTF-8 size is ample for these texts: a Cyrillic letter shrinks from two bytes to
    // one, a Japanese character from three to two.
    std::string out(utf8.size() * 2, '\0');
    // The iconv signature wants a non-const pointer to the input, though it only moves the pointer
    // and leaves the bytes alone.
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *outAt = out.data();
    size_t outLeft = out.size();
    iconv(handle, &in, &inLeft, &outAt, &outLeft);
    iconv_close(handle);
    // iconv counts outLeft down as it writes, so the buffer size less outLeft is the length of the
    // encoded text. Without the cut, the sample would end in NUL padding.
    out.resize(out.size() - outLeft);
    return out;
  };
  EXPECT_EQ(kit::DetectCharset(encoded(russian, "WINDOWS-1251")), "WINDOWS-1251");
  // The expected name is the one NormalizeCharsetName gives for Shift_JIS, so detection and labels
  // lead to the same converter.
  EXPECT_EQ(kit::DetectCharset(encoded(japanese, "SHIFT_JIS")), "CP932");
  EXPECT_EQ(kit::DetectCharset(encoded(japanese, "EUC-JP")), "EUC-JP");
}

struct ConversionCase {
  const char *charset;
  std::string bytes;
  std::string utf8;
};

// Used by both the whole-input and the cut-input tests. UTF-16 inputs pass an explicit length
// because they hold NUL bytes, where a plain literal would end. Some literals are split because a
// hex escape takes in every hex digit after it: "\xD8" followed by "A" would otherwise read as one
// escape. As for the marks, E2 82 begins a possible character and gives one U+FFFD, while F0 80 80
// can't begin any, so each of its three bytes gives its own.
std::vector<ConversionCase> ConversionCases() {
  return {
      {"UTF-8", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      // Each ill-formed part becomes one U+FFFD: a lead without its tail, stray
      // continuations, an overlong, a surrogate, a cut character at the end.
      {"UTF-8", "a\xE2\x82z", "a" + kFffd + "z"},
      {"UTF-8", "\xF0\x80\x80", kFffd + kFffd + kFffd},
      {"UTF-8", "\xC0\xAF", kFffd + kFffd},
      {"UTF-8", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"UTF-8", "end\xF0\x9F\x98", "end" + kFffd},
      {"WINDOWS-1252", "caf\xE9 \x80 \x93q\x94", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"WINDOWS-1252", "a\x81z", "a" + kFffd + "z"},  // a byte the charset lacks
      {"CP932", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"CP932", "a\x93", "a" + kFffd},  // a double-byte character cut by the end
      {"UTF-16LE", std::string("h\x00\xE9\x00\x3D\xD8\x00\xDE", 8), "h\xC3\xA9\xF0\x9F\x98\x80"},
      {"UTF-16BE", std::string("\x00h\x00\xE9", 4), "h\xC3\xA9"},
      // A lone surrogate is skipped by a whole unit: the text after it stays aligned.
      {"UTF-16LE",
       std::string("\x00\xD8"
                   "A\x00"
                   "B\x00",
                   6),
       kFffd + "AB"},
      {"ISO-2022-JP", "a\x1B$B\x46\x7C\x4B\x5C\x1B(Bz",
       "a\xE6\x97\xA5\xE6\x9C\xAC"
       "z"},
      {"KOI8-R", "\xF0\xD2\xC9\xD7\xC5\xD4", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
}

TEST(Utf8Converter, ConvertsEachCharset) {
  for (const ConversionCase &c : ConversionCases()) {
    EXPECT_EQ(ConvertWhole(c.charset, c.bytes), c.utf8) << c.charset << ": " << c.bytes;
  }
}

TEST(Utf8Converter, GivesTheSameTextWhereverThePiecesAreCut) {
  for (const ConversionCase &c : ConversionCases()) {
    // The cut runs from 0 up to and including the size, so an empty first piece and an empty last
    // piece are tried too. For the four bytes "a\xE2\x82z", a cut at 2 leaves E2 alone at the end
    // of the first piece.
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // A new converter for each cut, since it carries unfinished bytes and shift state from one
      // call to the next.
      kit::Utf8Converter converter(c.charset);
      std::string out;
      // With false, an incomplete tail must be kept for the next call and not replaced yet. Both
      // calls append to the same out.
      converter.Convert(std::string_view(c.bytes).substr(0, cut), false, out);
      converter.Convert(std::string_view(c.bytes).substr(cut), true, out);
      EXPECT_EQ(out, c.utf8) << c.charset << " cut at " << cut;
    }
    kit::Utf8Converter converter(c.charset);
    std::string out;
    for (char byte : c.bytes) converter.Convert(std::string_view(&byte, 1), false, out);
    // An empty last piece still has to finish the text: for "end\xF0\x9F\x98" the held bytes can
    // become U+FFFD only once the end is known.
    converter.Convert({}, true, out);
    EXPECT_EQ(out, c.utf8) << c.charset << " byte by byte";
  }
}

TEST(Utf8Converter, RefusesAnUnknownCharset) {
  for (const char *charset : {"", "NO-SUCH-CHARSET", "utf-99"}) {
    try {
      kit::Utf8Converter converter(charset);
      // Reached only when the constructor didn't throw, which would otherwise let the test pass
      // without checking an error code.
      ADD_FAILURE() << "accepted " << charset;
    } catch (const kit::ReaderError &error) {
      EXPECT_EQ(error.code(), SX_RERR_CHARSET) << charset;
    }
  }
}

}  // namespace
