// The plain-text reader through its module table: lines, paragraphs, page
// breaks and charsets become the token stream, headings only when asked.
#include <gtest/gtest.h>

#include <string>

#include "sectex/reader.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace text_test {
namespace {

using docx_test::Dump;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// Feeds strings to the plain-text reader and compares the tokens, dumped as lines, with what each
// text should become. A read begins a session with the wanted heading rules and charset, drains
// it, and keeps the answer of the begin beside the stream, so a refused text can be told from an
// empty one. The tables of cases cover line ends, charsets and headings; the later tests aim at
// the places where the reader cuts its input or its output.
struct Read {
  int32_t begin = 0;
  StreamResult stream;
  std::string dump;  // without the charset line
};

// A null charset leaves the choice to the reader. When the begin is refused, the result returns
// early with an empty stream and dump; otherwise every read is also checked here for errors and
// badly cut chunks, so callers need not do it.
Read ReadText(const std::string &bytes, int32_t headings = 0, const char *charset = nullptr,
              int32_t max = 4096) {
  SxReaderSettings settings{};
  settings.comments = 1;
  settings.textHeadings = headings;
  settings.inputCharset = charset;
  ReaderSession session(0, &settings);
  Read read;
  read.begin = session.BeginBytes(bytes);
  if (read.begin) return read;
  read.stream = session.ReadAll(max);
  read.dump = Dump(read.stream.tokens, {"charset"});
  EXPECT_EQ(read.stream.chunkProblem, "");
  EXPECT_EQ(read.stream.error, 0);
  return read;
}

constexpr int32_t kNumbered = SX_TEXT_HEADINGS_NUMBERED;
constexpr int32_t kCaps = SX_TEXT_HEADINGS_CAPS;

TEST(TextMapping, LinesParagraphsAndBreaks) {
  struct Case {
    const char *name;
    std::string bytes;
    std::string dump;
  };
  // Several cases share this result: the kind of line end and the number of blank lines must make
  // no difference.
  const std::string twoParagraphs =
      "style 1\ntext \"one\"\nbr\ntext \"two\"\nend\nstyle 1\ntext \"three\"\nend";
  // A line end inside a paragraph becomes br, and a form feed becomes a paragraph holding nothing
  // but the page break. Blanks at the end of a line and control characters vanish, while leading
  // blanks stay.
  const Case cases[] = {
      {"LF", "one\ntwo\n\nthree\n", twoParagraphs},
      {"CRLF", "one\r\ntwo\r\n\r\nthree\r\n", twoParagraphs},
      {"CR", "one\rtwo\r\rthree", twoParagraphs},
      {"blank lines of spaces and many of them", "one\ntwo\n  \t\n\n\n\nthree", twoParagraphs},
      {"blank lines before and after", "\n\n\none\ntwo\n\nthree\n\n\n", twoParagraphs},
      {"empty file", "", ""},
      {"only blank lines", "\n\r\n \n", ""},
      {"form feed between lines", "one\ftwo",
       "style 1\ntext \"one\"\nend\nstyle 1\nbreak page\nend\nstyle 1\ntext \"two\"\nend"},
      {"form feed on a line of its own", "one\n\f\ntwo\n",
       "style 1\ntext \"one\"\nend\nstyle 1\nbreak page\nend\nstyle 1\ntext \"two\"\nend"},
      {"tabs, trailing blanks, control characters",
       "a\tb  \t\n\x01"
       "c\x7F\x1B",
       "style 1\ntext \"a\"\ntab\ntext \"b\"\nbr\ntext \"c\"\nend"},
      {"indentation is kept", "    code\n  more", "style 1\ntext \"    code\"\nbr\ntext \"  more\"\nend"},
      {"a UTF-8 byte order mark is no text", "\xEF\xBB\xBFone", "style 1\ntext \"one\"\nend"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadText(c.bytes);
    ASSERT_EQ(read.begin, 0);
    EXPECT_EQ(read.dump, c.dump);
  }
}

// With no charset named, a byte order mark or valid UTF-8 decides, and other bytes are read as
// windows-1252. A named charset wins even over valid UTF-8.
TEST(TextMapping, Charsets) {
  struct Case {
    const char *name;
    std::string bytes;
    const char *charset;  // --input-charset
    std::string text;     // the one paragraph's text, in UTF-8
  };
  // 102400 bytes reach past the first 64 KiB piece of the check, so a bad byte behind them is
  // found only in the second.
  const std::string longAscii(100 * 1024, 'a');
  // The same kind of late bad byte ends differently by what came before it. After pure ASCII the
  // whole text becomes windows-1252 and \xE9 is an e with acute; after a real UTF-8 character the
  // text stays UTF-8 and \xFF becomes U+FFFD. In the last case 65535 letters put \xC3 at the end
  // of one piece and \xA9 at the start of the next.
  const Case cases[] = {
      {"UTF-8", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D", nullptr, "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"not UTF-8: windows-1252", "caf\xE9 \x93q\x94", nullptr, "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"UTF-16LE by its mark",
       std::string("\xFF\xFE"
                   "c\0a\0f\0\xE9\0",
                   10),
       nullptr, "caf\xC3\xA9"},
      {"UTF-16BE by its mark", std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10), nullptr, "caf\xC3\xA9"},
      {"named charset", "caf\xE9", "latin1", "caf\xC3\xA9"},
      {"named charset over valid UTF-8", "caf\xC3\xA9", "windows-1252", "caf\xC3\x83\xC2\xA9"},
      {"named charset keeps its own mark out", "\xEF\xBB\xBFok", "utf-8", "ok"},
      {"a bad byte far into ASCII text", longAscii + "\xE9", nullptr, longAscii + "\xC3\xA9"},
      {"a bad byte after UTF-8 text", "\xC3\xA9" + longAscii + "\xFF", nullptr,
       "\xC3\xA9" + longAscii + "\xEF\xBF\xBD"},
      // A character cut by the 64 KiB pieces of the UTF-8 check is still UTF-8.
      {"a character across the check's pieces", std::string(64 * 1024 - 1, 'a') + "\xC3\xA9", nullptr,
       std::string(64 * 1024 - 1, 'a') + "\xC3\xA9"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadText(c.bytes, 0, c.charset);
    ASSERT_EQ(read.begin, 0);
    std::string text;
    for (const std::string &line : docx_test::DumpLines(read.stream.tokens)) {
      // Long text arrives in several runs, so the pieces are joined before the comparison.
      if (line.rfind("text \"", 0) == 0) text += line.substr(6, line.size() - 7);
    }
    EXPECT_EQ(text, c.text);
  }
}

TEST(TextMapping, HeadingGuessesAreOptIn) {
  struct Case {
    const char *name;
    std::string bytes;
    int32_t rules;
    std::string outlines;  // the outline lines of the dump, and the text after each
  };
  const std::string book = "Part I\n\nChapter 1\n\n1.1 Scope\n\nText.\n\n1.2.3 Deep\n\nAppendix A\n\nINDEX\n";
  const Case cases[] = {
      {"none", book, 0, ""},
      {"numbered", book, kNumbered,
       "outline 1 Part I|outline 2 Chapter 1|outline 3 1.1 Scope|outline 4 1.2.3 Deep|outline 2 Appendix A|"},
      {"caps", book, kCaps, "outline 1 INDEX|"},
      {"both", "1. Intro\n\nSUMMARY\n\ntext", kNumbered | kCaps, "outline 1 1. Intro|outline 1 SUMMARY|"},
      {"a numbered line inside a paragraph", "1. Buy milk\n2. Buy eggs\n\nChapter 2\nhad begun", kNumbered,
       ""},
      {"numbers that are no headings",
       "12\n\n2024 was long\n\n3 apples fell.\n\n1) item\n\n4 lower case\n\nPart of it\n\nPart I was hard.",
       kNumbered, ""},
      {"capitals that are no headings", "ALL CAPS\nTWO LINES\n\nA\n\nMixed Case\n\n* * *", kCaps, ""},
      {"capitals beyond ASCII", "\xC3\x89T\xC3\x89\n\n\xC3\xA9t\xC3\xA9 ETE", kCaps,
       "outline 1 \xC3\x89T\xC3\x89|"},
      {"a heading at the very end", "text\n\n2. Last", kNumbered, "outline 1 2. Last|"},
      {"a heading before a form feed", "3. Page\fmore", kNumbered, "outline 1 3. Page|"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadText(c.bytes, c.rules);
    ASSERT_EQ(read.begin, 0);
    std::string outlines;
    const std::vector<std::string> lines = docx_test::DumpLines(read.stream.tokens);
    // The bound leaves out the last line, since the line after an outline is read too.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("outline ", 0) != 0) continue;
      const std::string &next = lines[i + 1];
      // The lines outline 1 and text "INDEX" are joined to "outline 1 INDEX|", which ties each
      // level to its own text.
      outlines += lines[i] + " " + next.substr(6, next.size() - 7) + "|";
    }
    EXPECT_EQ(outlines, c.outlines);
  }
}

// A line of any length streams in runs of at most 2 KiB, so reads of a
// little more than that take it; the text comes out whole.
TEST(TextMapping, LongLinesAndSmallReads) {
  std::string line;
  // The growing numbers and the two-byte letter shift the cuts from run to run, so some may fall
  // inside a character. The line ends in a blank.
  for (int i = 0; line.size() < 300 * 1024; ++i) line += "w\xC3\xB6rd" + std::to_string(i) + " ";
  // 2100 leaves 52 bytes beyond a full run of 2048 for the rest of the token.
  for (const int32_t max : {2100, 4096}) {
    SCOPED_TRACE(max);
    const Read read = ReadText(line + "\r\n\r\nnext", kNumbered, nullptr, max);
    ASSERT_EQ(read.begin, 0);
    std::string text;
    int paragraphs = 0;
    for (const std::string &l : docx_test::DumpLines(read.stream.tokens)) {
      if (l.rfind("text \"", 0) == 0) text += l.substr(6, l.size() - 7);
      if (l == "end") ++paragraphs;
    }
    // A plain truth check keeps a failure from printing two strings of 300 KiB.
    EXPECT_TRUE(text == std::string(line.data(), line.size() - 1) + "next");  // the trailing blank trimmed
    EXPECT_EQ(paragraphs, 2);
  }
}

// A CR LF pair cut by the reader's 16 KiB slices is one line end.
TEST(TextMapping, LineEndsAcrossSlices) {
  // At 16383 the CR is the last byte of the first slice and the LF the first of the second. The
  // other two lengths keep the pair together, just behind the boundary.
  for (const size_t at : {16 * 1024 - 1, 16 * 1024, 16 * 1024 + 1}) {
    SCOPED_TRACE(at);
    const std::string bytes = std::string(at, 'x') + "\r\nend";
    const Read read = ReadText(bytes);
    ASSERT_EQ(read.begin, 0);
    const std::string dump = read.dump;
    EXPECT_TRUE(dump.ends_with("\"\nbr\ntext \"end\"\nend")) << dump.substr(dump.size() - 40);
    // The first and the last br are the same one, so the pair was not counted as two line ends.
    EXPECT_EQ(dump.find("br"), dump.rfind("br"));
  }
}

TEST(TextMapping, RefusedAndAbsent) {
  // An unknown charset is refused at the begin, before any token is read.
  EXPECT_EQ(ReadText("text", 0, "no-such-charset").begin, SX_RERR_CHARSET);
  EXPECT_EQ(ReadText("text", 0, "").begin, 0);  // empty: detect
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes("text"), 0);
  EXPECT_EQ(session.ReadSubStream(0, 1).error, -1);  // a text has no notes
  EXPECT_EQ(session.Property("title"), "<none>");
  // The failed sub-stream and the absent property must leave the main stream readable.
  EXPECT_EQ(session.ReadAll().error, 0);
  // The whole text asks the host for a single style, once.
  EXPECT_EQ(session.styleNames, std::vector<std::string>{"Plain Text"});
}

}  // namespace
}  // namespace text_test
