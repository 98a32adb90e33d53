// The test kit itself: the fakes must behave as the module's peers do, or
// every test built on them proves nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/alloc_sweep.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Calls the fakes mostly through tables of words cast to function types, so that a wrong slot or
// signature shows up here first. Alloc and Free wrap the host's allocator slots for the tests that
// count blocks, and ScriptedReaderTable has the reader fill a table without a lookup through the
// host. The token tests check lengths and chunk cuts, and the sweep test checks that a leak is
// pinned to the right run.
void *Alloc(FakeHost &host, uint32_t size) {
  sx_word *s = host.services();
  return reinterpret_cast<SxAllocFn>(s[SX_HOST_ALLOC])(&s[SX_HOST_ALLOCATOR], size);
}
// Passes the address of the same allocator word as Alloc. The block may be null: the sweep test
// does that after a failed allocation and still expects a clean result.
void Free(FakeHost &host, void *block) {
  sx_word *s = host.services();
  reinterpret_cast<SxFreeFn>(s[SX_HOST_FREE])(&s[SX_HOST_ALLOCATOR], block);
}

// Skips the host's find, load and lookup steps. The table starts as zeros, so an entry that is not
// filled in reads as 0, and the callers pass their reader as the first argument of each call.
std::vector<sx_word> ScriptedReaderTable(ScriptedReader &) {
  std::vector<sx_word> table(SX_READER_ENTRIES, 0);
  ScriptedReader::entry()(table.data());
  return table;
}

TEST(FakeHostTest, AllocatorCountsAndFailsOnRequest) {
  FakeHost host;
  void *a = Alloc(host, 10);
  void *b = Alloc(host, 30);
  EXPECT_EQ(host.liveBlocks(), 2u);
  EXPECT_EQ(host.liveBytes(), 40u);
  Free(host, a);
  // The peak is the highest total reached, so it stays at 10 + 30 = 40 although only 30 bytes are
  // live now.
  EXPECT_EQ(host.peakBytes(), 40u);
  // The second free of the same block is only counted. It must not disturb the live count, which
  // the last line of the test relies on.
  Free(host, a);
  EXPECT_EQ(host.badFrees(), 1);
  // Attempts are counted from the host's creation. The blocks a and b were 1 and 2, so number 4 is
  // the second call from here, and it alone fails.
  host.FailAllocation(4);
  EXPECT_NE(Alloc(host, 1), nullptr);  // attempt 3
  EXPECT_EQ(Alloc(host, 1), nullptr);  // attempt 4
  EXPECT_NE(Alloc(host, 1), nullptr);
  // Unlike FailAllocation, this fails the given attempt and those after it. Attempt 6 still
  // succeeds, then 7 and 8 fail, which with attempt 4 makes three failures.
  host.FailAllocationsFrom(7);
  EXPECT_NE(Alloc(host, 1), nullptr);
  EXPECT_EQ(Alloc(host, 1), nullptr);
  EXPECT_EQ(Alloc(host, 1), nullptr);
  EXPECT_EQ(host.failedAllocations(), 3);
  Free(host, b);
  // Attempts 3, 5 and 6 are still held; a and b are gone.
  EXPECT_EQ(host.liveBlocks(), 3u);
}

TEST(FakeHostTest, ConvertsBetweenCharsetsInTwoCalls) {
  FakeHost host;
  auto convert = reinterpret_cast<SxConvertTextFn>(host.services()[SX_HOST_CONVERT_TEXT]);
  std::string latin = "caf\xE9";
  SxText source{latin.data(), latin.size()};
  // A null destination asks for the length only. The accented letter takes two bytes in UTF-8, so
  // 4 bytes become 5, and the second call fills a buffer of just that length.
  SxText destination{nullptr, 0};
  host.SetTargetCharset(SX_CHARSET_UTF8);
  ASSERT_TRUE(convert(host.services(), kFakeLatin1, &source, &destination, '?'));
  ASSERT_EQ(destination.length, 5u);
  std::string out(destination.length, '\0');
  destination.text = out.data();
  ASSERT_TRUE(convert(host.services(), kFakeLatin1, &source, &destination, '?'));
  EXPECT_EQ(out, "caf\xC3\xA9");

  // The length is spelled out because the text holds zero bytes, at which a plain literal would be
  // cut off.
  std::string wide("h\0i\0", 4);
  SxText wideText{wide.data(), wide.size()};
  host.SetTargetCharset(SX_CHARSET_UTF16BE);
  SxText sized{nullptr, 0};
  auto convertWide = reinterpret_cast<SxConvertWideFn>(host.services()[SX_HOST_CONVERT_WIDE]);
  ASSERT_TRUE(convertWide(host.services(), &wideText, &sized, '?', 0));
  EXPECT_EQ(sized.length, 4u);
  // In place, flag 1: byte-swapped 16-bit text rewritten as charset 51.
  std::string swapped("\0h\0i", 4);
  SxText inPlace{swapped.data(), swapped.size()};
  host.SetTargetCharset(SX_CHARSET_UTF16LE);
  // Source and destination are the same object here, so the host must write over the text it is
  // reading.
  ASSERT_TRUE(convertWide(host.services(), &inPlace, &inPlace, '?', 1));
  EXPECT_EQ(swapped, std::string("h\0i\0", 4));
  // Counting from the calls made so far makes the very next conversion fail, however many came
  // before it.
  host.FailConversionsFrom(host.conversionCalls() + 1);
  EXPECT_FALSE(convertWide(host.services(), &wideText, &sized, '?', 0));
}

TEST(FakeHostTest, TempNamesAreRealFiles) {
  FakeHost host;
  char name[260];
  auto make = reinterpret_cast<SxMakeTempNameFn>(host.services()[SX_HOST_MAKE_TEMP_NAME]);
  ASSERT_TRUE(make(host.services(), "dsa", name, sizeof name));
  EXPECT_EQ(access(name, F_OK), 0);
  ASSERT_EQ(host.tempNames().size(), 1u);
  EXPECT_EQ(host.tempNames()[0], name);
  // Four bytes cannot hold the path, so the call has to report failure.
  EXPECT_FALSE(make(host.services(), "dsa", name, 4));
}

TEST(FakeHostTest, NotifyRecordsCancelsAndHandsOutStreams) {
  FakeHost host;
  OutputStream out;
  host.QueueOutputStream(out.object());
  // Progress calls are counted from 1. The first answers 1, to go on, and the second answers 0, to
  // cancel; the cancelled one is still recorded.
  host.CancelProgressFrom(2);
  SxHostNotifyFn notify = FakeHost::notify();
  EXPECT_EQ(notify(host.handle(), SX_NOTIFY_PROGRESS, 0, 10), 1);
  EXPECT_EQ(notify(host.handle(), SX_NOTIFY_PROGRESS, 0, 20), 0);
  EXPECT_EQ(notify(host.handle(), SX_NOTIFY_OUTPUT_STREAM, 0, 0), reinterpret_cast<intptr_t>(out.object()));
  ASSERT_EQ(host.notificationsOf(SX_NOTIFY_PROGRESS).size(), 2u);
  EXPECT_EQ(host.notificationsOf(SX_NOTIFY_PROGRESS)[1].value, 20);
}

TEST(TokensTest, ChunksEndOnTokenBoundaries) {
  Tokens doc;
  doc.Text(std::string(3000, 'a')).ParagraphEnd().Text(std::string(2000, 'b')).FieldDate(2, "x");
  // A text token is 9 bytes plus its text. The first run and the paragraph end take 3009 + 5 =
  // 3014 bytes; the next 2009 would pass 4096, so that token moves whole into the second chunk.
  const auto chunks = doc.Chunks(4096);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].size(), 3009u + 5u);
  EXPECT_EQ(chunks[0] + chunks[1], doc.bytes());
  // The date field keeps its room in the same chunk.
  EXPECT_EQ(chunks[1].size(), 2009u + 17u + SX_DATE_ROOM);
  // No token fits in one byte, so each gets a chunk of its own instead of being split.
  EXPECT_EQ(doc.Chunks(1).size(), doc.starts().size());
}

TEST(TokensTest, LayoutsMatchTheTokenHeader) {
  struct Case {
    Tokens tokens;
    size_t length;
  } cases[] = {
      {Tokens().ParagraphFormat(1, SX_ALIGN_CENTER), PARAGRAPH_FORMAT_LENGTH},
      {Tokens().Font(3, -24), FONT_CHANGE_LENGTH},
      {Tokens().NotePair(0, 1, 2), NOTE_PAIR_LENGTH},
      {Tokens().LinkStart(-1), LINK_START_LENGTH},
      {Tokens().LinkEnd(), LINK_END_LENGTH},
      {Tokens().Style(STYLE_PARAGRAPH, 4), STYLE_LENGTH},
      {Tokens().FieldNote(FIELD_NOTE1, 9), FIELD_NOTE_LENGTH},
      {Tokens().FieldRef(FIELD_REF6, 9), FIELD_REF_LENGTH},
      {Tokens().Table(TABLE_START, 3), TABLE_LENGTH},
      {Tokens().Fixed(TOKEN_FIXED33), 21},
      {Tokens().Image("a.png", 1, 2, 0, "alt"), 5 + 6 + 81 + 3},
  };
  for (const Case &c : cases) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(c.tokens.bytes().data());
    EXPECT_EQ(c.tokens.size(), c.length) << int(bytes[0]);
    // Byte 0 is the token's code and the next four hold its whole length, header included. That
    // number must agree with the bytes really built, or a walk over the tokens would lose its
    // place.
    EXPECT_EQ(sx_get_u32(bytes + 1), c.length) << int(bytes[0]);
  }
}

// The reader and converter entries as the module reaches them through the host.
TEST(FakeModulesTest, ReaderAndConverterComeThroughTheHost) {
  FakeHost host;
  ScriptedReader reader;
  reader.SetStream(Tokens().Text("hi").ParagraphEnd());
  // An absent entry must show as 0 in the table, as checked below, so that a caller can tell it is
  // missing before calling it.
  reader.absentEntries = {SX_READER_PASS2};
  reader.Install(host);
  RecordingConverter converter;
  converter.behaviour[TOKEN_PARAGRAPH_END] = HandlerBehaviour::Fail;
  converter.Install(host, {"webemit.dll"});

  sx_word *s = host.services();
  char path[260], name[128];
  ASSERT_TRUE(reinterpret_cast<SxFindReaderFn>(s[SX_HOST_FIND_READER])(s, nullptr, path, 260, name, 128, 0));
  void *module = nullptr;
  ASSERT_TRUE(reinterpret_cast<SxLoadModuleFn>(s[SX_HOST_LOAD_MODULE])(s, path, &module));
  auto getEntry = reinterpret_cast<SxGetModuleEntryFn>(s[SX_HOST_GET_MODULE_ENTRY]);
  auto readerEntry = reinterpret_cast<SxReaderEntryFn>(getEntry(s, module, name));
  ASSERT_NE(readerEntry, nullptr);
  sx_word table[SX_READER_ENTRIES] = {};
  readerEntry(table);
  EXPECT_EQ(table[SX_READER_PASS2], 0u);
  int32_t wants = 0;
  void *instance = reinterpret_cast<SxReaderOpenFn>(table[SX_READER_OPEN])(nullptr, nullptr, &wants, s, 0x80);
  ASSERT_EQ(instance, &reader);
  uint8_t buffer[4096];
  int32_t length = -1, status = -1;
  ASSERT_EQ(reinterpret_cast<SxReaderReadFn>(table[SX_READER_READ])(instance, buffer, &length, &status, 4096),
            0);
  // The text token takes 9 + 2 bytes and the paragraph end 5, so one read delivers the whole
  // stream and the status is already 100.
  EXPECT_EQ(length, 16);
  EXPECT_EQ(status, 100);

  void *convModule = nullptr;
  ASSERT_TRUE(reinterpret_cast<SxLoadModuleFn>(s[SX_HOST_LOAD_MODULE])(s, "webemit.dll", &convModule));
  // The converter is looked up by ordinal and not by name, which the host's list of lookups
  // records as "#26".
  auto convEntry = reinterpret_cast<SxConverterEntryFn>(getEntry(s, convModule, SX_ORDINAL(26)));
  ASSERT_NE(convEntry, nullptr);
  sx_word conv[SX_CONV_WORDS] = {};
  convEntry(conv);
  void *ci = reinterpret_cast<SxConverterOpenFn>(conv[SX_CONV_OPEN])(nullptr, nullptr, 0, nullptr, s, 0,
                                                                     nullptr, 16);
  ASSERT_EQ(ci, &converter);
  auto handlers = reinterpret_cast<SxTokenHandlerFn *>(conv[SX_CONV_HANDLERS]);
  // A handler answers with the length of its token, here 9 + 2 = 11, which is also where the
  // paragraph end starts in the buffer.
  EXPECT_EQ(handlers[0](ci, buffer), 11);
  EXPECT_EQ(handlers[TOKEN_PARAGRAPH_END](ci, buffer + 11), -1);
  Tokens date;
  date.FieldDate(1, "12");
  // A date field with two characters is 16 + 2 bytes long, and the answer must also cover the room
  // kept behind it.
  EXPECT_EQ(handlers[TOKEN_FIELD](ci, reinterpret_cast<const uint8_t *>(date.bytes().data())),
            18 + SX_DATE_ROOM);
  // The paragraph end is listed although its handler was told to fail.
  EXPECT_EQ(converter.codes(), (std::vector<int>{0, 13, 10}));
  EXPECT_EQ(host.entryLookups(), (std::vector<std::string>{SX_READER_ENTRY_NAME, "#26"}));
}

TEST(FakeModulesTest, SubStreamsInterruptTheMainStream) {
  FakeHost host;
  ScriptedReader reader;
  reader.SetStream(Tokens().Text(std::string(3000, 'a')).Text(std::string(3000, 'b')));
  reader.SetSubStream(0, 7, Tokens().FieldNote(FIELD_NOTE1, 7).Text("note"));
  // Builds a table for each read and yields the length. Which stream is read depends on what is
  // open in the reader, not on an argument.
  auto read = [&](int32_t *status) {
    uint8_t buffer[4096];
    int32_t length = 0;
    EXPECT_EQ(reinterpret_cast<SxReaderReadFn>(ScriptedReaderTable(reader)[SX_READER_READ])(
                  &reader, buffer, &length, status, 4096),
              0);
    return length;
  };
  int32_t status = 0;
  // Two tokens of 3009 bytes do not fit into 4096 together, so the first read stops after one of
  // them, half of the stream.
  EXPECT_EQ(read(&status), 3009);
  EXPECT_EQ(status, 50);
  auto table = ScriptedReaderTable(reader);
  auto open = reinterpret_cast<SxReaderOpenSubStreamFn>(table[SX_READER_OPEN_SUBSTREAM]);
  auto close = reinterpret_cast<SxReaderCloseSubStreamFn>(table[SX_READER_CLOSE_SUBSTREAM]);
  EXPECT_NE(open(&reader, 0, 8), 0);  // no such note
  ASSERT_EQ(open(&reader, 0, 7), 0);
  // With a sub-stream open, the same read call delivers the note: a field token of 11 bytes and 9
  // + 4 bytes of text. The status of 100 speaks for the note alone.
  EXPECT_EQ(read(&status), 11 + 13);
  EXPECT_EQ(status, 100);
  close(&reader, 0);
  EXPECT_EQ(read(&status), 3009);  // the main stream goes on where it was
  EXPECT_EQ(status, 100);
  // The refused open of note 8 is recorded as well, but only the successful one was closed.
  EXPECT_EQ(reader.subStreamOpens.size(), 2u);
  EXPECT_EQ(reader.subStreamCloses, std::vector<int32_t>{0});
}

TEST(AllocSweepTest, FindsTheRunThatLeaks) {
  // With allocation 1 failing, b is freed and nothing is lost. With allocation 2 failing, a stays
  // live, so run 2 is the first bad one.
  auto leakOnSecondFailure = [](FakeHost &host) {
    void *a = Alloc(host, 8);
    void *b = Alloc(host, 8);
    if (a && b) {
      Free(host, a);
      Free(host, b);
      return true;
    }
    if (b) Free(host, b);  // forgets a when b fails
    return false;
  };
  SweepResult sweep = SweepAllocationFailures(leakOnSecondFailure);
  EXPECT_FALSE(sweep.clean());
  EXPECT_EQ(sweep.firstBadRun, 2);

  auto clean = [](FakeHost &host) {
    void *a = Alloc(host, 8);
    void *b = a ? Alloc(host, 8) : nullptr;
    Free(host, a);
    Free(host, b);
    return a && b;
  };
  sweep = SweepAllocationFailures(clean);
  EXPECT_TRUE(sweep.clean()) << sweep.report;
  // Two runs fail one allocation each; the third meets no failure, returns true and ends the
  // sweep.
  EXPECT_EQ(sweep.runs, 3);
}

}  // namespace
}  // namespace sectex::test
