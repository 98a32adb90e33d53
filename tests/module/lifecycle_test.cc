// The entry point, CreateJob, DestroyJob's teardown and the small operations.
#include "module/interface/lifecycle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "module/interface/host_access.h"
#include "module/interface/reader_binding.h"
#include "module/output/converter_binding.h"
#include "tests/support/alloc_sweep.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"

namespace sectex::test {
namespace {

// Drops the error code; tests that care about it call CreateJob themselves.
ExportJob *NewJob(FakeHost &host) {
  int32_t error = 0;
  return CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
}

// Builds a table from the host's own allocator, so that DestroyJob can free it and the host's
// count of live blocks covers it. The count is in elements, not bytes.
template <typename T>
T *HostArray(FakeHost &host, size_t count) {
  sx_word *s = host.services();
  auto *block = reinterpret_cast<SxAllocFn>(s[SX_HOST_ALLOC])(&s[SX_HOST_ALLOCATOR],
                                                              static_cast<uint32_t>(count * sizeof(T)));
  // The fake allocator hands out 0xCD bytes. Uncleared, the unused entries would hold wild
  // pointers that the teardown would try to free.
  std::memset(block, 0, count * sizeof(T));
  return static_cast<T *>(block);
}

// Host-owned for the same reason: a string literal in a job's table would be a bad free.
char *HostText(FakeHost &host, const char *text) {
  return reinterpret_cast<SxDupStringFn>(host.services()[SX_HOST_DUP_STRING])(host.services(), text);
}

TEST(EntryPointTest, WritesItsSlotsAndNoOther) {
  sx_word table[SX_EXPORT_SLOTS];
  // A different marker per slot, such as 0xA00D for slot 13, shows both that a slot was left alone
  // and that no value moved from one slot to another.
  for (int i = 0; i < SX_EXPORT_SLOTS; ++i) table[i] = 0xA000 + i;
  EXPECT_EQ(QLXSAGetInterface(table), table);
  // These five slots keep whatever the caller had in them, so a caller cannot take them for null.
  for (int slot : {13, 14, 15, 16, 19}) EXPECT_EQ(table[slot], sx_word(0xA000 + slot)) << slot;
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 18, 20}) {
    EXPECT_NE(table[slot], sx_word(0xA000 + slot)) << slot;
    EXPECT_NE(table[slot], 0u) << slot;
  }
  // Pins functions to their slots. The host calls by position, so exchanging two entries would
  // still pass the checks above but break callers.
  EXPECT_EQ(table[SX_SLOT_CREATE_JOB], reinterpret_cast<sx_word>(CreateJob));
  EXPECT_EQ(table[SX_SLOT_DESTROY_JOB], reinterpret_cast<sx_word>(DestroyJob));
  EXPECT_EQ(table[SX_SLOT_PASS_TO_READER], reinterpret_cast<sx_word>(PassToReader));
  EXPECT_EQ(table[SX_SLOT_GET_TEXT_CHARSET], reinterpret_cast<sx_word>(GetTextCharset));
  EXPECT_EQ(table[SX_SLOT_NO_OPERATION], reinterpret_cast<sx_word>(NoOperation));
  EXPECT_EQ(table[SX_SLOT_ACKNOWLEDGE], reinterpret_cast<sx_word>(Acknowledge));
  EXPECT_EQ(table[SX_SLOT_PASS_TO_CONVERTER], reinterpret_cast<sx_word>(PassToConverter));
  EXPECT_EQ(table[SX_SLOT_PASS_TO_READER2], reinterpret_cast<sx_word>(PassToReader2));
}

TEST(LifecycleTest, CreateJobKeepsTheHostBindingInAClearedRecord) {
  FakeHost host;
  // An arbitrary marker: on success CreateJob must not write the error at all, so a caller cannot
  // read it as a status.
  int32_t error = -5;
  ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(error, -5);  // untouched on success
  // The record is a single block, and the checks after DestroyJob show that the teardown allocates
  // nothing either.
  EXPECT_EQ(host.allocationAttempts(), 1);
  EXPECT_EQ(host.liveBytes(), sizeof(ExportJob));
  EXPECT_EQ(job->hostHandle, host.handle());
  EXPECT_EQ(job->hostContext, host.context());
  EXPECT_EQ(job->hostNotify, FakeHost::notify());
  // Zero is a valid index into the outline, so "no current entry" needs -1 and clearing the record
  // is not enough. The spool file likewise has its own empty value.
  EXPECT_EQ(job->currentOutlineEntry, -1);
  EXPECT_EQ(job->spoolFile, kNoFile);
  // The fake allocator hands out 0xCD bytes: these must have been cleared.
  EXPECT_EQ(job->sections, nullptr);
  EXPECT_EQ(job->readerModule, nullptr);
  EXPECT_EQ(job->format.textCharset, 0u);
  EXPECT_EQ(job->options, nullptr);
  DestroyJob(job);
  EXPECT_EQ(host.liveBlocks(), 0u);
  EXPECT_EQ(host.badFrees(), 0);
  EXPECT_EQ(host.allocationAttempts(), 1);
  // Without a reader or converter the teardown must not touch modules, neither loading nor
  // unloading one.
  EXPECT_TRUE(host.loads().empty());
  EXPECT_TRUE(host.unloads().empty());
}

TEST(LifecycleTest, CreateJobWithoutMemoryStoresTwo) {
  FakeHost host;
  // Has to be set before CreateJob, whose only allocation is the record itself; with that refused
  // there is no job to destroy.
  host.FailAllocation(1);
  int32_t error = 0;
  EXPECT_EQ(CreateJob(host.handle(), host.context(), &error, FakeHost::notify()), nullptr);
  EXPECT_EQ(error, SX_ERR_MEMORY);
  EXPECT_EQ(host.liveBlocks(), 0u);
}

TEST(LifecycleTest, DestroyJobIgnoresNull) { DestroyJob(nullptr); }

// Every table of the job filled by hand, as the passes would leave them.
TEST(LifecycleTest, DestroyJobReleasesEveryTable) {
  FakeHost host;
  ExportJob *job = NewJob(host);
  ASSERT_NE(job, nullptr);

  // The counts stay below the capacities, as in a table that grew in steps. Entries past the count
  // are zero and own nothing.
  job->sectionCount = 2;
  job->sectionCapacity = 5;
  job->sections = HostArray<SectionEntry>(host, 5);
  job->sections[0].title = HostText(host, "One");
  // Two subentries, of which only the first has a title: a null string inside the counted range
  // must be accepted.
  job->sections[0].subCount = 2;
  job->sections[0].subEntries = HostArray<SubSectionEntry>(host, 3);
  job->sections[0].subEntries[0].title = HostText(host, "One.1");
  job->sections[1].title = nullptr;  // a section without a title
  job->anchorCount = 3;
  job->anchors = HostArray<AnchorEntry>(host, 10);
  job->outlineCount = 1;
  job->outlineEntries = HostArray<OutlineEntry>(host, 5);
  job->outlineEntries[0].text = reinterpret_cast<uint8_t *>(HostText(host, "entry"));

  job->detectedLinkCount = 1;
  job->detectedLinks = HostArray<char *>(host, 5);
  job->detectedLinks[0] = HostText(host, "http://example.org");
  job->recordCount = 1;
  // Records and styles are flat arrays of words, with a fixed number of words per entry, so entry
  // i starts at i times that number.
  job->records = HostArray<sx_word>(host, 5 * SX_RECORD_WORDS);
  job->styleCount = 2;
  job->styles = HostArray<sx_word>(host, 5 * SX_STYLE_WORDS);
  // The second style has no name copy, so the teardown meets a zero word as well as a string to
  // free.
  job->styles[SX_STYLE_NAME_COPY] = reinterpret_cast<sx_word>(HostText(host, "Heading 1"));

  // Two levels: the structure is a block of its own and owns its lists, so list0 has to be freed
  // before the structure that points to it. The lists not set here stay null.
  job->noteLists = HostArray<NoteLists>(host, 1);
  job->noteLists->list0 = HostArray<NoteRef>(host, 10);
  job->noteLists->capacity0 = 10;
  // These two are embedded in the job, so only their entries are blocks. Their counts are left at
  // 0: the release has to go by the pointer, not by the count.
  job->subtype6Refs.entries = HostArray<RefEntry>(host, 10);
  job->subtype7Refs.entries = HostArray<RefEntry>(host, 10);

  job->linkTargetCount = 2;
  job->linkTargets = HostArray<LinkTargetEntry>(host, 5);
  job->linkTargets[0].ids = HostArray<int32_t>(host, 4);
  job->nameCount = 2;
  job->nameEntries = HostArray<NameEntry>(host, 5);
  // Text in the second entry and none in the first: the loop must go on past a null instead of
  // stopping there.
  job->nameEntries[1].text = HostText(host, "bookmark");

  DestroyJob(job);
  // The two checks complement each other: a forgotten table shows as a live block, a table freed
  // twice or not from this host as a bad free.
  EXPECT_EQ(host.liveBlocks(), 0u);
  EXPECT_EQ(host.badFrees(), 0);
}

TEST(LifecycleTest, ReleaseSectionIndexEmptiesTheIndex) {
  FakeHost host;
  ExportJob *job = NewJob(host);
  job->sectionCount = 1;
  job->sectionCapacity = 5;
  job->sections = HostArray<SectionEntry>(host, 5);
  job->sections[0].title = HostText(host, "Title");
  job->anchorCount = 2;
  job->anchorCapacity = 10;
  job->anchors = HostArray<AnchorEntry>(host, 10);
  job->outlineCount = 1;
  job->outlineCapacity = 5;
  job->outlineEntries = HostArray<OutlineEntry>(host, 5);
  // Points at a real entry, so that the release has to set it back to -1; left at 0 it would refer
  // to a table that is gone.
  job->currentOutlineEntry = 0;
  ReleaseSectionIndex(job);
  EXPECT_EQ(host.liveBlocks(), 1u);  // the job
  EXPECT_EQ(job->sections, nullptr);
  // Counts and capacities must fall together with the pointers. A capacity left at 5 beside a null
  // table would make the next insertion write through null.
  EXPECT_EQ(job->sectionCount + job->sectionCapacity + job->anchorCount + job->anchorCapacity, 0);
  EXPECT_EQ(job->outlineEntries, nullptr);
  EXPECT_EQ(job->outlineCount + job->outlineCapacity, 0);
  EXPECT_EQ(job->currentOutlineEntry, -1);
  ReleaseSectionIndex(job);  // twice is harmless
  DestroyJob(job);
  EXPECT_EQ(host.liveBlocks(), 0u);
}

// A job with its reader and converter bound, its reader having sent records
// and styles, is released whatever allocation fails on the way.
TEST(LifecycleTest, BoundJobIsReleasedUnderEveryAllocationFailure) {
  // The sweep runs this again and again with different allocations failing, so reader, converter,
  // input and job are made inside and no state passes from one run to the next. It answers whether
  // everything was bound.
  auto scenario = [](FakeHost &host) {
    ScriptedReader reader;
    reader.SetStream(Tokens().Text("x").ParagraphEnd());
    // Records and six styles are sent, one more than the five-entry tables filled by hand above,
    // so that the job owns more than its two modules when it is torn down.
    reader.SendRecord(ReaderPhase::Open, {1, 2, 3, 4, 5, 6, 7, 8});
    for (const char *name : {"Normal", "Heading 1", "Heading 2", "Title", "Quote", "List"})
      reader.SendStyle(ReaderPhase::Begin, name);
    reader.Install(host);
    RecordingConverter converter;
    converter.Install(host);
    InputStream input("bytes");
    sx_word identity[SX_IDENTITY_WORDS] = {};
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    if (!job) return false;
    // The converter is tried only if the reader loaded. DestroyJob follows in either case and must
    // cope with a job bound halfway.
    const bool bound = ReaderLoad(job, input.object(), identity, &error) && ConverterLoad(job, 1, &error);
    DestroyJob(job);
    EXPECT_EQ(host.liveModules(), 0);
    return bound;
  };
  const SweepResult sweep = SweepAllocationFailures(scenario);
  EXPECT_TRUE(sweep.clean()) << sweep.report;
  // Guards the test itself: a scenario that gave up early would be clean after a few runs without
  // having reached the later allocations.
  EXPECT_GT(sweep.runs, 7);
}

TEST(LifecycleTest, DestroyClosesTheConverterAfterTheReader) {
  FakeHost host;
  ScriptedReader reader;
  reader.Install(host);
  RecordingConverter converter;
  converter.Install(host);
  InputStream input;
  sx_word identity[SX_IDENTITY_WORDS] = {};
  int32_t error = 0;
  ExportJob *job = NewJob(host);
  ASSERT_TRUE(ReaderLoad(job, input.object(), identity, &error));
  // Kind 0 is served by plainemit.dll, the name expected among the unloads below.
  ASSERT_TRUE(ConverterLoad(job, 0, &error));
  DestroyJob(job);
  EXPECT_EQ(reader.closes, 1);
  EXPECT_EQ(converter.closes, 1);
  // The order counts here: the reader's module goes first, the converter's second.
  EXPECT_EQ(host.unloads(), (std::vector<std::string>{ScriptedReader::kPath, "plainemit.dll"}));
  EXPECT_EQ(host.liveBlocks(), 0u);
}

TEST(SmallOperationsTest, PassesGoToTheReaderWhenItHasTheEntry) {
  FakeHost host;
  ScriptedReader reader;
  // The reader loads even though this entry is absent; only the operation that needs it answers 0.
  reader.absentEntries = {SX_READER_PASS2};
  reader.Install(host);
  InputStream input;
  sx_word identity[SX_IDENTITY_WORDS] = {};
  int32_t error = 0;
  ExportJob *job = NewJob(host);
  EXPECT_EQ(PassToReader(job, 1, 2), 0);  // no reader yet
  ASSERT_TRUE(ReaderLoad(job, input.object(), identity, &error));
  reader.passAnswer = 0;  // the reader's answer is not passed on
  // The 1 says that the reader's entry was called. The reader itself answered 0, and that is
  // dropped, unlike with PassToConverter, which hands the answer through.
  EXPECT_EQ(PassToReader(job, 5, 6), 1);
  EXPECT_EQ(PassToReader2(job, 7, 8), 0);
  // One recorded pass for two calls: PassToReader2 reached no entry of the reader, not even the
  // first one.
  ASSERT_EQ(reader.passes.size(), 1u);
  EXPECT_EQ(reader.passes[0].entry, SX_READER_PASS);
  EXPECT_EQ(reader.passes[0].a, 5);
  EXPECT_EQ(reader.passes[0].b, 6);
  NoOperation(job, 99);
  EXPECT_EQ(Acknowledge(job, 99), 1);
  DestroyJob(job);
}

TEST(SmallOperationsTest, PassToConverterNeedsABoundConverter) {
  FakeHost host;
  RecordingConverter converter;
  converter.passthroughAnswer = 4242;
  converter.Install(host);
  ExportJob *job = NewJob(host);
  EXPECT_EQ(PassToConverter(job, 1), 0);
  int32_t error = 0;
  ASSERT_TRUE(ConverterLoad(job, 2, &error));
  // The converter's own answer comes back unchanged, so 0 may mean either "no converter" or a
  // converter that answered 0.
  EXPECT_EQ(PassToConverter(job, 1), 4242);
  EXPECT_EQ(converter.passthroughs, 1);
  DestroyJob(job);

  // A converter whose Open failed is loaded but not bound.
  FakeHost other;
  RecordingConverter refusing;
  refusing.openFails = true;
  refusing.Install(other);
  job = NewJob(other);
  // The failed load leaves the job usable: it can still be asked, answers 0, and must still be
  // destroyed to give back what was loaded.
  EXPECT_FALSE(ConverterLoad(job, 2, &error));
  EXPECT_EQ(PassToConverter(job, 1), 0);
  EXPECT_EQ(refusing.passthroughs, 0);
  DestroyJob(job);
}

// One row sets the four possible sources of the charset: the reader, the options, the host's
// default and detection. A zero from one source passes the question on to the next.
struct CharsetCase {
  const char *name;
  bool readerHasEntry;
  uint32_t readerCharset;
  bool optionDefault;  // defaultCharsetSet with defaultCharset 2
  uint32_t hostDefault;
  uint32_t expected;
  // How often the host is asked to detect. It must be 0 as soon as an earlier source has an
  // answer.
  int detections;
};

// gtest finds this by its name and argument type and prints the case's name in failures instead of
// the raw bytes.
void PrintTo(const CharsetCase &c, std::ostream *out) { *out << c.name; }

class GetTextCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(GetTextCharsetTest, ChoosesInOrder) {
  const CharsetCase &c = GetParam();
  FakeHost host;
  host.SetDefaultCharset(c.hostDefault);
  // A nonzero target makes the detour visible: detection has to see 0, and the value set here must
  // be back afterwards.
  host.SetTargetCharset(SX_CHARSET_UTF16LE_OUT);
  host.SetDetectedCharset(3);
  ScriptedReader reader;
  reader.charset = c.readerCharset;
  reader.wideFlag = 1;
  if (!c.readerHasEntry) reader.absentEntries = {SX_READER_GET_CHARSET};
  reader.Install(host);
  InputStream input;
  sx_word identity[SX_IDENTITY_WORDS] = {};
  sx_word options[SX_OPTIONS_WORDS] = {};
  if (c.optionDefault) {
    options[SX_OPT_DEFAULT_CHARSET_SET] = 1;
    options[SX_OPT_DEFAULT_CHARSET] = 2;
  }
  int32_t error = 0;
  ExportJob *job = NewJob(host);
  // The job points at this local array and does not own it, so the job has to be destroyed before
  // the function returns.
  job->options = options;
  ASSERT_TRUE(ReaderLoad(job, input.object(), identity, &error));
  EXPECT_EQ(GetTextCharset(job), c.expected);
  EXPECT_EQ(job->format.textCharset, c.expected);
  EXPECT_EQ(host.detectCalls(), c.detections);
  EXPECT_EQ(host.targetCharset(), uint32_t(SX_CHARSET_UTF16LE_OUT));  // put back after detection
  if (c.detections) {
    EXPECT_EQ(host.targetsSeenByDetect()[0], 0u);
  }
  // The flag comes from the same reader entry as the charset. It is stored even when the reader's
  // charset is 0 and another source decides.
  EXPECT_EQ(job->wideTextFlag, c.readerHasEntry ? 1u : 0u);
  DestroyJob(job);
}

// Traced for "HostDefault": the reader has its entry but answers 0, the options set no default,
// the host's default is 9, so the result is 9 with no detection. In "NoReaderEntryHostDefault" the
// reader's 65 cannot be fetched and 9 wins again.
INSTANTIATE_TEST_SUITE_P(Cases, GetTextCharsetTest,
                         ::testing::Values(CharsetCase{"ReaderKnows", true, 65, true, 9, 65, 0},
                                           CharsetCase{"OptionsDefault", true, 0, true, 9, 2, 0},
                                           CharsetCase{"HostDefault", true, 0, false, 9, 9, 0},
                                           CharsetCase{"NoReaderEntryHostDefault", false, 65, false, 9, 9, 0},
                                           CharsetCase{"Detected", true, 0, false, 0, 3, 1},
                                           CharsetCase{"NoReaderEntryDetected", false, 0, false, 0, 3, 1}),
                         [](const ::testing::TestParamInfo<CharsetCase> &info) {
                           // Test names must consist of letters and digits, so the case names have
                           // no blanks or punctuation.
                           return std::string(info.param.name);
                         });

// No reader, no options and no detection entry: the result is 0, and the absent entry is not
// called.
TEST(GetTextCharsetFallbackTest, WithoutDetectionTheCharsetStaysNone) {
  FakeHost host;
  host.ClearEntry(SX_HOST_DETECT_CHARSET);
  ExportJob *job = NewJob(host);
  EXPECT_EQ(GetTextCharset(job), 0u);
  DestroyJob(job);
}

}  // namespace
}  // namespace sectex::test
