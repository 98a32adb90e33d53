// A page's charset as browsers decide it, and the user's choice above all.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "readers/html/page_charset.h"
#include "tests/readers/html/html_test_kit.h"

namespace html_test {
namespace {

// Feeds pages in many encodings to the HTML reader and checks which charset it settles on. Encoded
// turns the UTF-8 literals of the tests into the bytes of another charset, and TextOf reads such
// bytes as a page and returns its text as UTF-8, so a wrong choice shows up as wrong characters.
// The last test skips the reader and asks html::DeclaredCharset directly.
std::string Encoded(const std::string &utf8, const char *charset) {
  iconv_t handle = iconv_open(charset, "UTF-8");
  // Four output bytes for each input byte, plus four, leave room for the charsets used here; ASCII
  // in UTF-16, for one, doubles in size.
  std::string out(utf8.size() * 4 + 4, '\0');
  // iconv takes a pointer to non-const input although it does not write through it.
  char *in = const_cast<char *>(utf8.data());
  size_t inLeft = utf8.size();
  char *outAt = out.data();
  size_t outLeft = out.size();
  iconv(handle, &in, &inLeft, &outAt, &outLeft);
  iconv_close(handle);
  // iconv lowers outLeft by what it wrote: "café" is 5 bytes of UTF-8, so out starts with 24,
  // WINDOWS-1252 fills 4, and the 20 left over are cut off.
  out.resize(out.size() - outLeft);
  return out;
}

// The text runs of the page's main stream, joined.
std::string TextOf(const std::string &bytes, const char *inputCharset = nullptr, int32_t *begin = nullptr) {
  SxReaderSettings settings{};
  settings.inputCharset = inputCharset;
  const PageRead read = ReadPage(bytes, &settings);
  if (begin) *begin = read.begin;
  std::string text;
  for (const std::string &line : docx_test::DumpLines(read.main.tokens)) {
    // Drops the six characters before the content, text, blank and quote, and the closing quote:
    // seven in all.
    if (line.rfind("text ", 0) == 0) text += line.substr(6, line.size() - 7);
  }
  return text;
}

TEST(HtmlCharset, DecidesAsBrowsersDo) {
  const std::string cafe = "café Ω";
  std::string japanese;
  for (int i = 0; i < 30; ++i) japanese += "日本語の文章を正しく判定できるかどうかを確かめるための文です。";
  // Kept apart from cafe because windows-1252 has no Ω.
  const std::string cp1252 = Encoded("café", "WINDOWS-1252");
  struct Case {
    const char *what;
    std::string bytes;
    std::string text;
  };
  // Some cases hang on a byte that charsets read differently: \xA4 is the euro sign in ISO-8859-15
  // but the currency sign in windows-1252, and \x93 and \x94 are curly quotes in windows-1252 but
  // control codes in ISO-8859-1.
  const Case cases[] = {
      {"UTF-8 without any declaration", "<p>" + cafe + "</p>", cafe},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBF<p>" + cafe + "</p>", cafe},
      {"a UTF-16LE byte order mark", Encoded("\xEF\xBB\xBF<p>" + cafe + "</p>", "UTF-16LE"), cafe},
      {"a UTF-16BE byte order mark", Encoded("\xEF\xBB\xBF<p>" + cafe + "</p>", "UTF-16BE"), cafe},
      {"meta charset", "<meta charset=\"windows-1252\"><p>" + cp1252 + "</p>", "café"},
      {"latin1 reads as windows-1252: its quotes", "<meta charset=latin1><p>\x93q\x94</p>", "“q”"},
      {"http-equiv content type",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><p>" +
           Encoded("Привет", "KOI8-R") + "</p>",
       "Привет"},
      {"an XML declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><html><p>\xA4</p></html>", "€"},
      {"a declaration the bytes contradict follows the bytes",
       "<meta charset=\"windows-1252\"><p>" + cafe + "</p>", cafe},
      {"a declaration past the first 1024 bytes is not read",
       "<p>" + std::string(1100, ' ') + "</p><meta charset=\"windows-1252\"><p>" + cafe + "</p>", cafe},
      {"a declaration inside a comment is not read", "<!-- <meta charset=\"koi8-r\"> --><p>" + cafe + "</p>",
       cafe},
      {"a declaration of UTF-16 without its mark reads as UTF-8",
       "<meta charset=\"utf-16\"><p>" + cafe + "</p>", cafe},
      {"undeclared legacy bytes go to the detector", "<p>" + Encoded(japanese, "SHIFT_JIS") + "</p>",
       japanese},
      {"stray high bytes read as the Western charset", "<p>a\xFF\xFEz</p>", "aÿþz"},
      {"bytes a declared charset lacks become U+FFFD", "<meta charset=\"utf-8\"><p>a\xFFz</p>",
       "a\xEF\xBF\xBDz"},
  };
  for (const Case &c : cases) EXPECT_EQ(TextOf(c.bytes), c.text) << c.what;
}

// The first page declares utf-8 but holds é as the single byte \xE9, so the right text can only
// come from the caller's latin1. A name nobody knows is an error, with no falling back to the
// page's own evidence.
TEST(HtmlCharset, TheUsersCharsetWins) {
  int32_t begin = 0;
  EXPECT_EQ(
      TextOf("<meta charset=\"utf-8\"><p>" + Encoded("café", "WINDOWS-1252") + "</p>", "latin1", &begin),
      "café");
  EXPECT_EQ(begin, 0);
  EXPECT_EQ(TextOf("<p>" + Encoded("Привет", "CP866") + "</p>", "CP866", &begin),
            "Привет");  // iconv's own name
  EXPECT_EQ(begin, 0);
  TextOf("<p>x</p>", "no-such-charset", &begin);
  EXPECT_EQ(begin, SX_RERR_CHARSET);
}

TEST(HtmlCharset, FindsTheDeclarationInTheFirstBytes) {
  // Quotes, letter case, blanks around the equals sign and the order of attributes make no
  // difference to finding a label.
  const std::pair<const char *, const char *> cases[] = {
      {"<meta charset='koi8-r'>", "koi8-r"},
      {"<META CHARSET=Shift_JIS>", "Shift_JIS"},
      {"<meta name=x content=\"text/html; charset=euc-jp\">", ""},  // no http-equiv
      {"<meta content=\"text/html;charset = 'gbk'\" http-equiv=content-type>", "gbk"},
      {"<meta charset=\"bogus\"><meta charset=\"utf-8\">", "utf-8"},  // unknown labels are passed over
      {"<metadata charset=koi8-r>", ""},
      {"<p>no declaration</p>", ""},
  };
  for (const auto &[head, label] : cases) EXPECT_EQ(html::DeclaredCharset(head), label) << head;
}

}  // namespace
}  // namespace html_test
