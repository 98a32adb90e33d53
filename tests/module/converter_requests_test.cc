// The converter's requests: write requests with their line breaking, the
// preformatted markers and collect mode, and the look-ups and pass-throughs.
#include "module/output/converter_requests.h"

#include <gtest/gtest.h>

#include "tests/module/render_test_job.h"

namespace sectex::test {
namespace {

// Sends requests through ConverterRequest to a test job and checks the answer, the job's fields
// and the separate writes that reach a recording stream. For write requests the answer counts the
// bytes written, added newlines included, and lineLength carries the position in the line from one
// request to the next, so tests set it to choose where a line stands. Look-ups are fed by pointing
// job fields at local tables; such tests reset those fields before they return, because the tables
// do not belong to the job.
class ConverterRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { t.job->outputStream = out.object(); }
  // A write request of the n counted bytes of text, zero-terminated after
  // the whole text as a converter supplies it.
  intptr_t Write(const std::string &text, intptr_t n = -1) {
    // The copy lives only until this call returns, so a request must not keep the pointer it is
    // given.
    const std::string terminated = text + '\0';
    return ConverterRequest(t.job, CREQ_WRITE, reinterpret_cast<intptr_t>(terminated.data()),
                            n < 0 ? static_cast<intptr_t>(text.size()) : n);
  }
  intptr_t Request(int32_t code, intptr_t p = 0, intptr_t n = 0) {
    return ConverterRequest(t.job, code, p, n);
  }

  TestJob t;
  OutputStream out;
};

// Produces letters without a blank or any other break place, so a line can be broken only where a
// test puts one. The changing letters also make a piece cut at the wrong offset show up in the
// comparison.
std::string Letters(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST_F(ConverterRequestsTest, CollectModeGrowsBy256AndCommitsOnlyAfterGrowth) {
  CollectPair pair{nullptr, 0};
  t.job->collectMode = 1;
  t.job->collectTarget = &pair;
  const std::string first = Letters(100), second = std::string(200, 'x');
  EXPECT_EQ(Write(first), 100);
  // 100 bytes fit into the first 256. Another 200 make 300, which needs a second step to 512.
  EXPECT_EQ(t.job->collectCapacity, 256);
  EXPECT_EQ(Write(second), 200);
  EXPECT_EQ(t.job->collectCapacity, 512);
  ASSERT_EQ(pair.length, 300);
  EXPECT_EQ(std::string(pair.text, 300), first + second);
  EXPECT_TRUE(out.text().empty());

  // Makes the very next allocation fail. 300 + 300 = 600 bytes do not fit into 512, so the write
  // has to grow the buffer, and it must answer 0 without touching the old text, length or
  // capacity.
  t.host.FailAllocation(t.host.allocationAttempts() + 1);
  EXPECT_EQ(Write(std::string(300, 'y')), 0);
  EXPECT_EQ(t.job->collectCapacity, 512) << "the capacity stays with the buffer it describes";
  EXPECT_EQ(pair.length, 300);
  EXPECT_EQ(std::string(pair.text, 300), first + second);
  EXPECT_EQ(Write("z"), 1) << "a write that fits needs no growth";
  // The collected text lies in host memory and is not released by the request, so the test frees
  // it.
  HostFree(t.job, pair.text);
}

TEST_F(ConverterRequestsTest, BreakBeforeALongLine) {
  t.job->lineLength = 75;
  // 75 + 7 = 82 would pass the limit of 80, so a newline goes out first. It counts in the answer,
  // 1 + 7 = 8, and in lineLength too.
  EXPECT_EQ(Write("1234567"), 8);
  EXPECT_EQ(out.writes(), std::vector<std::string>({"\n", "1234567"}));
  EXPECT_EQ(t.job->lineLength, 8);
}

TEST_F(ConverterRequestsTest, LongTextIsCutAtBreakPlaces) {
  std::string text = Letters(200);
  text[50] = ' ';
  text[130] = ' ';
  // Three newlines are added to 200 bytes. A blank stays at the end of its line: the first piece
  // is bytes 0 to 50, the second is 51 to 130, exactly 80 bytes, and the remaining 69 set
  // lineLength.
  EXPECT_EQ(Write(text), 203);
  EXPECT_EQ(out.writes(), std::vector<std::string>(
                              {"\n", text.substr(0, 51), "\n", text.substr(51, 80), "\n", text.substr(131)}));
  EXPECT_EQ(t.job->lineLength, 69);
}

TEST_F(ConverterRequestsTest, LongTextWithoutABreakPlaceGoesWhole) {
  const std::string text = Letters(100);
  // With nowhere to break, the text is put on a line of its own, with a newline before and after
  // it: 100 + 2 = 102. The closing newline takes lineLength back to 0.
  EXPECT_EQ(Write(text), 102);
  EXPECT_EQ(out.writes(), std::vector<std::string>({"\n", text, "\n"}));
  EXPECT_EQ(t.job->lineLength, 0);
}

TEST_F(ConverterRequestsTest, BreakPlaceAtPosition80StartsTheNextLine) {
  std::string text = Letters(120);
  // Ending the line after this character would make it 81 bytes long, so the cut comes before it
  // and the remaining 120 - 80 = 40 bytes start with the semicolon.
  text[80] = ';';
  Write(text);
  EXPECT_EQ(out.writes(), std::vector<std::string>({"\n", text.substr(0, 80), "\n", text.substr(80)}));
  EXPECT_EQ(t.job->lineLength, 40);
}

TEST_F(ConverterRequestsTest, NoBreakNextToADoubleQuote) {
  std::string text = Letters(120);
  // The blank at 60 has a quote after it and the bracket at 40 has one before it, so both are
  // passed over. The blank at 20 is left, and the first piece ends with it after 21 bytes.
  text[60] = ' ';
  text[61] = '"';
  text[40] = '>';
  text[39] = '"';
  text[20] = ' ';
  Write(text);
  ASSERT_GE(out.writes().size(), 2u);
  EXPECT_EQ(out.writes()[1], text.substr(0, 21)) << "the places beside quotes are skipped";
}

TEST_F(ConverterRequestsTest, NewlinesBeforeTheBreakAreWrittenPieceByPiece) {
  t.job->lineLength = 75;
  // 75 + 8 = 83 is over the limit, but the text brings newlines of its own. It is split after them
  // and nothing is added, so the answer stays 8.
  EXPECT_EQ(Write("ab\ncd\nef"), 8);
  EXPECT_EQ(out.writes(), std::vector<std::string>({"ab\n", "cd\n", "ef"}));
  // The first write moved lineLength, so it is set again to bring the second text over the limit
  // as well.
  t.job->lineLength = 75;
  out.Clear();
  Write("ab\ncd\n");
  EXPECT_EQ(out.writes(), std::vector<std::string>({"ab\n", "cd\n", ""})) << "an empty rest is written too";
}

TEST_F(ConverterRequestsTest, PreformattedTextIsNeverBroken) {
  EXPECT_EQ(Write("<PRE>"), 5);
  EXPECT_EQ(t.job->inPreformatted, 1);
  const std::string block = Letters(300);
  // An answer of 300 means that no newline was added, although the block is far longer than a
  // line.
  EXPECT_EQ(Write(block), 300);
  EXPECT_EQ(out.writes().back(), block);
  Write("\n");
  EXPECT_EQ(t.job->lineLength, 0) << "a newline inside preformatted text starts the line";
  // Letter case does not matter, and the closing marker need not match the opening one: a span's
  // end closes what the PRE tag opened, and further down a pre end tag closes the span.
  EXPECT_EQ(Write("</Span>"), 7);
  EXPECT_EQ(t.job->inPreformatted, 0);
  // The newlines around the tag are part of this write, and it still counts as a marker.
  Write("\n<span style=\"white-space:pre;\">\n");
  EXPECT_EQ(t.job->inPreformatted, 1);
  Write("</pre>");
  EXPECT_EQ(t.job->inPreformatted, 0);
}

TEST_F(ConverterRequestsTest, ClosingMarkerOutsidePreformattedTextIsOrdinary) {
  t.job->lineLength = 78;
  // 78 + 6 = 84 is over the limit, so this write gets a newline like other text and answers 1 + 6
  // = 7.
  EXPECT_EQ(Write("</pre>"), 7);
  EXPECT_EQ(out.writes(), std::vector<std::string>({"\n", "</pre>"}));
  EXPECT_EQ(t.job->inPreformatted, 0);
}

TEST_F(ConverterRequestsTest, MarkersCompareOnlyTheCountedBytes) {
  // The five counted bytes are exactly the marker; what follows them in memory must neither spoil
  // the match nor be written.
  EXPECT_EQ(Write("<pre>and more", 5), 5);
  EXPECT_EQ(t.job->inPreformatted, 1);
  EXPECT_EQ(out.writes().back(), "<pre>");
  EXPECT_EQ(Write("</pre", 5), 5);
  EXPECT_EQ(t.job->inPreformatted, 1) << "a prefix of a marker is none";
}

TEST_F(ConverterRequestsTest, WideOutputCharsetsAreNeverBroken) {
  for (uint32_t charset : {SX_CHARSET_UTF16LE_OUT, SX_CHARSET_UTF16BE_OUT}) {
    TestJob wide;
    OutputStream stream;
    wide.job->outputStream = stream.object();
    wide.SetOption(SX_OPT_TARGET_CHARSET, charset);
    wide.job->lineLength = 79;
    // At 79 plus 301 bytes, with a blank to break at, other text would be split. In UTF-16 a
    // one-byte newline would shift all the two-byte units after it.
    const std::string text = Letters(200) + " " + Letters(100);
    const std::string terminated = text + '\0';
    EXPECT_EQ(ConverterRequest(wide.job, CREQ_WRITE2, reinterpret_cast<intptr_t>(terminated.data()),
                               static_cast<intptr_t>(text.size())),
              static_cast<intptr_t>(text.size()));
    EXPECT_EQ(stream.text(), text);
  }
}

TEST_F(ConverterRequestsTest, ShortWritesAndMissingStreams) {
  // The stream takes three bytes of six. Both the answer and lineLength follow what was really
  // written, not what was asked for.
  out.SetWriteLimit(3);
  EXPECT_EQ(Write("abcdef"), 3);
  EXPECT_EQ(t.job->lineLength, 3);
  t.job->outputStream = nullptr;
  EXPECT_EQ(Write("abc"), 0);
  EXPECT_EQ(Write("abc", -1 - 4), 0);
  EXPECT_EQ(ConverterRequest(t.job, CREQ_WRITE, 0, 5), 0);
  EXPECT_EQ(ConverterRequest(nullptr, CREQ_WRITE, 0, 0), 0);
}

TEST_F(ConverterRequestsTest, RecordsAndStylesByNumberFromOne) {
  std::vector<sx_word> records(2 * SX_RECORD_WORDS);
  // Numbers the words through both records, so the first word of record 2 is SX_RECORD_WORDS + 1
  // and a wrong offset would show.
  for (size_t i = 0; i < records.size(); ++i) records[i] = i + 1;
  t.job->records = records.data();
  t.job->recordCount = 2;
  std::vector<sx_word> styles(SX_STYLE_WORDS, 9);
  t.job->styles = styles.data();
  t.job->styleCount = 1;
  // The same buffer later receives a style, so a style must not be longer than a record.
  sx_word buffer[SX_RECORD_WORDS] = {};
  const auto p = reinterpret_cast<intptr_t>(buffer);
  EXPECT_EQ(Request(CREQ_GET_RECORD, p, 0), 0);
  EXPECT_EQ(Request(CREQ_GET_RECORD, p, 3), 0);
  EXPECT_EQ(Request(CREQ_GET_RECORD, 0, 1), 0);
  EXPECT_EQ(Request(CREQ_GET_RECORD, p, 2), 1);
  EXPECT_EQ(buffer[0], SX_RECORD_WORDS + 1u);
  EXPECT_EQ(Request(CREQ_GET_STYLE, p, 0), 0);
  EXPECT_EQ(Request(CREQ_GET_STYLE, p, 1), 1);
  EXPECT_EQ(buffer[SX_STYLE_WORDS - 1], 9u);
  t.job->records = nullptr;
  t.job->styles = nullptr;
}

// GetName stands in the reader's function table as a plain function, so a test hands it the names
// through this pointer. Both globals outlast a test: set the pointer and zero nameCalls before the
// first request.
const std::map<int32_t, std::string> *readerNames = nullptr;
int nameCalls = 0;
// Returns 0 when the name is found and 1 when it is not, and counts failed look-ups as well. The
// text is cut to the buffer's size and still terminated.
int32_t GetName(void *, int32_t id, char *buffer, int32_t size) {
  ++nameCalls;
  auto found = readerNames->find(id);
  if (found == readerNames->end()) return 1;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", found->second.c_str());
  return 0;
}

// Links inside notes come from the reader's sub-streams, which the first
// pass never saw: during note output their ids join the name table.
TEST_F(ConverterRequestsTest, NoteLinksJoinTheNameTableDuringNoteOutput) {
  const std::map<int32_t, std::string> names = {{9, "http://note.example/"}};
  readerNames = &names;
  nameCalls = 0;
  t.job->reader[SX_READER_GET_NAME] = reinterpret_cast<sx_word>(GetName);
  const char *text = nullptr;
  const auto p = reinterpret_cast<intptr_t>(&text);
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 9), 0) << "outside note output only recorded names count";
  EXPECT_EQ(t.job->nameCount, 0);
  t.job->noteModeFlag = SX_NOTE_LIST1;
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 9), 1);
  EXPECT_STREQ(text, "http://note.example/");
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 9), 1);
  // A single call over three requests also shows that the first one, made outside note output, was
  // refused without asking the reader.
  EXPECT_EQ(nameCalls, 1) << "kept in the name table";
  EXPECT_EQ(t.job->nameCount, 1);
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 10), 0) << "the reader has none";
  t.job->noteModeFlag = 0;
}

TEST_F(ConverterRequestsTest, NamesComeFromTheReaderOnceAndDetectedLinksFromTheirList) {
  const std::map<int32_t, std::string> names = {{4, "chapter-four"}, {5, ""}};
  readerNames = &names;
  nameCalls = 0;
  // The first pass would have recorded these ids. The texts start out null and are filled in when
  // a name is first asked for.
  NameEntry entries[3] = {{4, nullptr}, {5, nullptr}, {6, nullptr}};
  t.job->nameEntries = entries;
  t.job->nameCount = 3;
  t.job->reader[SX_READER_GET_NAME] = reinterpret_cast<sx_word>(GetName);
  const char *text = nullptr;
  const auto p = reinterpret_cast<intptr_t>(&text);
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 4), 1);
  EXPECT_STREQ(text, "chapter-four");
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 4), 1);
  EXPECT_EQ(nameCalls, 1) << "kept in the name table";
  EXPECT_TRUE(t.host.Owns(entries[0].text));
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 5), 0) << "an empty text";
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 5), 0);
  // One call for id 4 and two for id 5: an empty answer is not stored, so the second request goes
  // to the reader again.
  EXPECT_EQ(nameCalls, 3) << "an empty text is asked for again";
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 6), 0) << "the reader has none";
  EXPECT_EQ(Request(CREQ_GET_NAME, p, 7), 0) << "not in the table";

  char first[] = "http://a.example", second[] = "file:///b";
  char *detected[2] = {first, second};
  t.job->detectedLinks = detected;
  t.job->detectedLinkCount = 2;
  // Negative numbers select detected links, counted from -1, so -1 is index 0 and -2 is index 1.
  // With two links, -3 is out of range.
  EXPECT_EQ(Request(CREQ_GET_NAME, p, -1), 1);
  EXPECT_EQ(text, first);
  EXPECT_EQ(Request(CREQ_GET_NAME, p, -2), 1);
  EXPECT_EQ(text, second);
  EXPECT_EQ(Request(CREQ_GET_NAME, p, -3), 0);
  // This value has no positive counterpart in intptr_t, so turning it into an index by plain
  // negation would overflow.
  EXPECT_EQ(Request(CREQ_GET_NAME, p, INTPTR_MIN), 0);
  t.job->detectedLinks = nullptr;
  t.job->detectedLinkCount = 0;
  // The name's text was allocated from the host, whereas the table itself is a local array, so the
  // text is freed and the table only detached.
  HostFree(t.job, entries[0].text);
  t.job->nameEntries = nullptr;
  t.job->nameCount = 0;
}

TEST_F(ConverterRequestsTest, OptionValue) {
  uint32_t value = 0;
  const auto p = reinterpret_cast<intptr_t>(&value);
  EXPECT_EQ(Request(CREQ_GET_OPTION_VALUE, p), 0);
  t.SetOption(SX_OPT_VALUE17, 33);
  EXPECT_EQ(Request(CREQ_GET_OPTION_VALUE, p), 1);
  EXPECT_EQ(value, 33u);
  // The switch-off option wins even though the value is still set.
  t.SetOption(SX_OPT_VALUE17_OFF, 1);
  EXPECT_EQ(Request(CREQ_GET_OPTION_VALUE, p), 0);
}

// Holds the arguments of the latest callback. Each callback returns its own number, so the answer
// tells which one ran, and the differing argument counts show how many words were read from the
// request's block.
std::vector<intptr_t> callbackWords;
intptr_t Callback19(uint32_t handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  callbackWords = {static_cast<intptr_t>(handle), a, b, c, d, e};
  return 19;
}
intptr_t Callback20(uint32_t handle, intptr_t a, intptr_t b, intptr_t c) {
  callbackWords = {static_cast<intptr_t>(handle), a, b, c};
  return 20;
}
intptr_t Callback22(uint32_t handle, intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
  callbackWords = {static_cast<intptr_t>(handle), a, b, c, d};
  return 22;
}

TEST_F(ConverterRequestsTest, OptionCallbacksGetTheHostHandleAndTheWords) {
  intptr_t words[5] = {1, 2, 3, 4, 5};
  const auto p = reinterpret_cast<intptr_t>(words);
  const auto handle = static_cast<intptr_t>(t.host.handle());
  EXPECT_EQ(Request(CREQ_OPTION_CALL_19, p), 0) << "no callback";
  t.SetOption(SX_OPT_CALLBACK19, reinterpret_cast<sx_word>(Callback19));
  t.SetOption(SX_OPT_CALLBACK20, reinterpret_cast<sx_word>(Callback20));
  t.SetOption(SX_OPT_CALLBACK22, reinterpret_cast<sx_word>(Callback22));
  EXPECT_EQ(Request(CREQ_OPTION_CALL_19, p), 19);
  EXPECT_EQ(callbackWords, std::vector<intptr_t>({handle, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Request(CREQ_OPTION_CALL_20, p), 20);
  EXPECT_EQ(callbackWords, std::vector<intptr_t>({handle, 1, 2, 3}));
  callbackWords.clear();
  EXPECT_EQ(Request(CREQ_OPTION_CALL_22, p), 0) << "the link table was not handed out";
  EXPECT_TRUE(callbackWords.empty());
  // Of the three callbacks this one also depends on the job's state: having the option set is not
  // enough until the link table has been handed out.
  t.job->linkTableHandedOut = 1;
  EXPECT_EQ(Request(CREQ_OPTION_CALL_22, p), 22);
  EXPECT_EQ(callbackWords, std::vector<intptr_t>({handle, 1, 2, 3, 4}));
}

TEST_F(ConverterRequestsTest, NextOutputStreamFromTheHost) {
  EXPECT_EQ(Request(CREQ_NEXT_OUTPUT), 0);
  EXPECT_EQ(t.job->outputStream, out.object()) << "a null answer keeps the stream";
  OutputStream next;
  t.host.QueueOutputStream(next.object());
  EXPECT_EQ(Request(CREQ_NEXT_OUTPUT), 1);
  EXPECT_EQ(t.job->outputStream, next.object());
}

TEST_F(ConverterRequestsTest, OutlineAndSectionLevels) {
  OutlineEntry entries[2] = {{nullptr, 0, 1, 0}, {nullptr, 0, 3, 0}};
  t.job->outlineEntries = entries;
  t.job->outlineCount = 2;
  // Outline entries are numbered from 0, unlike records and styles: number 1 is the second entry,
  // with level 3. Numbers outside the table answer 0.
  EXPECT_EQ(Request(CREQ_GET_OUTLINE_LEVEL, 1), 3);
  EXPECT_EQ(Request(CREQ_GET_OUTLINE_LEVEL, 0), 1);
  EXPECT_EQ(Request(CREQ_GET_OUTLINE_LEVEL, 2), 0);
  EXPECT_EQ(Request(CREQ_GET_OUTLINE_LEVEL, -1), 0);
  t.job->outlineEntries = nullptr;
  t.job->outlineCount = 0;
  t.job->renderState.position.level = 2;
  EXPECT_EQ(Request(CREQ_GET_SECTION_LEVEL), 2);
  // A negative level is reported as 0 instead of being handed to the converter.
  t.job->renderState.position.level = -4;
  EXPECT_EQ(Request(CREQ_GET_SECTION_LEVEL), 0);
}

std::vector<std::pair<intptr_t, intptr_t>> passes;
intptr_t Pass(void *, intptr_t a, intptr_t b) {
  passes.push_back({a, b});
  return 99;
}

TEST_F(ConverterRequestsTest, PassesToTheReaderAndTheHost) {
  passes.clear();
  EXPECT_EQ(Request(CREQ_READER_PASS, 1, 2), 0) << "the reader has neither entry";
  t.job->reader[SX_READER_PASS2] = reinterpret_cast<sx_word>(Pass);
  // The reader's function returns 99 but the request answers 1, so the converter learns that the
  // call was made, not what it returned. The host's answer below is passed back as it is.
  EXPECT_EQ(Request(CREQ_READER_PASS, 3, 4), 1);
  EXPECT_EQ(passes, (std::vector<std::pair<intptr_t, intptr_t>>{{3, 4}}));
  t.host.SetRequestAnswer(55);
  EXPECT_EQ(Request(CREQ_HOST_PASS, 6, 7), 55);
  EXPECT_EQ(t.host.requests().back(), "c10:6,7");
}

TEST_F(ConverterRequestsTest, UnknownCodesAnswerZero) {
  for (int32_t code : {0, 1, 4, 5, 6, 8, 9, 11, 12, 13, 14, 23, 25, 28, 1000, -1}) {
    // The 1 given as pointer is not a usable address, so a code that were handled by mistake and
    // read through it would be likely to crash.
    EXPECT_EQ(Request(code, 1, 1), 0) << code;
  }
  EXPECT_TRUE(out.text().empty());
}

}  // namespace
}  // namespace sectex::test
