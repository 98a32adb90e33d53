// The converter binding through BeginJob with the plain-text and XML output
// kinds, and with a raw output kind for comparison: which module, which open
// flags, which failures, and the release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "module/output/converter_requests.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"

namespace sectex::test {
namespace {

// Begins jobs with different output kinds and converters, and compares the loaded modules, the
// recorded open call and the job's converter fields with what the kind calls for. The reader is
// loaded before the converter, so a job with a converter holds two modules. Begin overwrites job_
// without destroying the old job, so a loop has to call Destroy before it begins again; Destroy
// clears job_, which lets TearDown call it once more. Most tests use the recording converter,
// while the last one registers a small converter of its own that sends requests while it is being
// closed.
class ConverterBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.Install(host_);
    converter_.Install(host_);
  }
  void TearDown() override {
    Destroy();
    EXPECT_EQ(host_.liveBlocks(), 0u);
    EXPECT_EQ(host_.liveModules(), 0);
  }

  // Heading settings are passed as null throughout this fixture, so these tests also run without
  // them.
  int32_t Begin(int32_t outputKind) {
    job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
    return BeginJob(job_, input_.object(), identity_, outputKind, options_, nullptr, &error_);
  }
  void Destroy() {
    DestroyJob(job_);
    job_ = nullptr;
  }
  // Module loads after the reader's.
  std::vector<std::string> ConverterLoads() const { return {host_.loads().begin() + 1, host_.loads().end()}; }

  FakeHost host_;
  ScriptedReader reader_;
  RecordingConverter converter_;
  InputStream input_;
  sx_word identity_[SX_IDENTITY_WORDS] = {};
  sx_word options_[SX_OPTIONS_WORDS] = {};
  ExportJob *job_ = nullptr;
  int32_t error_ = -1;
};

TEST_F(ConverterBindingTest, OutputKindPicksTheModuleAndOpensIt) {
  struct Case {
    int32_t kind;
    const char *module;
  };
  for (const Case c : {Case{SX_OUTPUT_TEXT, "plainemit.dll"}, Case{SX_OUTPUT_XML, "tagemit.dll"}}) {
    converter_.opens.clear();
    // The next lookup after this count is the reader's entry, which puts the converter's own
    // lookup at index lookups + 1.
    const size_t lookups = host_.entryLookups().size();
    ASSERT_EQ(Begin(c.kind), 1);
    EXPECT_EQ(host_.loads().back(), c.module);
    EXPECT_EQ(host_.entryLookups().at(lookups + 1), "#26");
    // The count becomes 39 when the converter's entry function does not supply one.
    EXPECT_EQ(job_->converter[SX_CONV_HANDLER_COUNT], 39u);
    ASSERT_EQ(converter_.opens.size(), 1u);
    const OpenCall &open = converter_.opens[0];
    EXPECT_EQ(open.job, job_);
    EXPECT_EQ(open.request, &ConverterRequest);
    EXPECT_EQ(open.zero1, 0);
    EXPECT_EQ(open.block, job_->converterBlock);
    EXPECT_EQ(open.services, host_.services());
    EXPECT_EQ(open.zero2, 0);
    // The converter receives the caller's options pointer itself, so the caller's block has to
    // stay valid while the converter may use it.
    EXPECT_EQ(open.options, options_);
    EXPECT_EQ(open.flags, 16u);
    EXPECT_NE(job_->converterInstance, nullptr);
    // Only the XML kind reads the stream and reports its charset.
    EXPECT_EQ(host_.notificationsOf(SX_NOTIFY_CHARSET).empty(), c.kind == SX_OUTPUT_TEXT);
    EXPECT_EQ(job_->pageBuffers == nullptr, c.kind == SX_OUTPUT_TEXT);
    Destroy();
    EXPECT_EQ(converter_.closes, 1);
    // The recorder adds up closes over all jobs, so it goes back to zero before the next kind is
    // tried.
    converter_.closes = 0;
    EXPECT_EQ(host_.liveModules(), 0);
  }
}

TEST_F(ConverterBindingTest, OpenFlagsFollowTheOptionAndTheFormat) {
  struct Case {
    uint32_t converterFlag;
    uint32_t format;
    uint32_t flags;
  };
  // 16 is set in all four cases. A non-zero option adds 1 whatever its size, so 7 gives 17.
  // Formats 269 and 189 add 256, while 0 and 190 do not: option 1 with format 269 makes 16 + 1 +
  // 256 = 273.
  for (const Case c : {Case{0, 0, 16}, Case{1, 269, 273}, Case{0, 189, 272}, Case{7, 190, 17}}) {
    converter_.opens.clear();
    options_[SX_OPT_CONVERTER_FLAG] = c.converterFlag;
    identity_[SX_IDENTITY_FORMAT] = c.format;
    ASSERT_EQ(Begin(SX_OUTPUT_TEXT), 1);
    ASSERT_EQ(converter_.opens.size(), 1u);
    EXPECT_EQ(converter_.opens[0].flags, c.flags);
    Destroy();
  }
}

TEST_F(ConverterBindingTest, AHandlerCountOfItsOwnIsKept) {
  // One value lies below the default of 39 and one above it, which shows that the count is neither
  // raised nor capped.
  for (int32_t count : {12, 50}) {
    converter_.handlerCount = count;
    ASSERT_EQ(Begin(SX_OUTPUT_TEXT), 1);
    EXPECT_EQ(job_->converter[SX_CONV_HANDLER_COUNT], static_cast<sx_word>(count));
    Destroy();
  }
}

TEST_F(ConverterBindingTest, RawKindsLoadNoConverterAndUnknownKindsFail) {
  for (int32_t kind : {SX_OUTPUT_RAW3, SX_OUTPUT_RAW4}) {
    ASSERT_EQ(Begin(kind), 1);
    EXPECT_EQ(job_->converterModule, nullptr);
    Destroy();
  }
  EXPECT_EQ(host_.loads(), (std::vector<std::string>{ScriptedReader::kPath, ScriptedReader::kPath}));
  for (int32_t kind : {5, 7, -1}) {
    const size_t loads = host_.loads().size();
    EXPECT_EQ(Begin(kind), 0);
    EXPECT_EQ(error_, SX_ERR_OUTPUT_KIND);
    EXPECT_NE(job_->readerInstance, nullptr) << "the reader opens first";
    EXPECT_EQ(host_.loads().size(), loads + 1) << "only the reader was loaded";
    Destroy();
  }
  EXPECT_TRUE(converter_.events.empty());
}

TEST_F(ConverterBindingTest, OpenRefusedIsErrorTwoAndNeverClosed) {
  converter_.openFails = true;
  EXPECT_EQ(Begin(SX_OUTPUT_XML), 0);
  EXPECT_EQ(error_, SX_ERR_MEMORY);
  EXPECT_EQ(job_->pageBuffers, nullptr) << "no first pass after a failed binding";
  Destroy();
  EXPECT_EQ(converter_.closes, 0);
  // Both modules are unloaded although there is no converter instance: unloading depends on the
  // module having been loaded, closing on the open having succeeded.
  EXPECT_EQ(host_.unloads().size(), 2u);
}

// A converter module that is missing, lacks its ordinal-26 entry, or leaves
// an entry that rendering calls without a test null is never called.
TEST_F(ConverterBindingTest, IncompleteConvertersFailWithErrorOne) {
  enum Fault { NotLoaded, NoOrdinal, NoOpen, NoBegin, NoEnd, NoHandlers };
  for (Fault fault : {NotLoaded, NoOrdinal, NoOpen, NoBegin, NoEnd, NoHandlers}) {
    // Each fault gets its own host and converter, so modules registered for one fault cannot hide
    // the next. The fixture's job_ stays null in this test.
    FakeHost host;
    ScriptedReader reader;
    RecordingConverter converter;
    reader.Install(host);
    switch (fault) {
      case NotLoaded:
        break;
      case NoOrdinal:
        // The module can be loaded but offers no entry under any ordinal.
        host.RegisterModule("webemit.dll");
        break;
      case NoOpen:
        converter.absentEntries = {SX_CONV_OPEN};
        break;
      case NoBegin:
        converter.absentEntries = {SX_CONV_BEGIN};
        break;
      case NoEnd:
        converter.absentEntries = {SX_CONV_END};
        break;
      case NoHandlers:
        converter.absentEntries = {SX_CONV_HANDLERS};
        break;
    }
    // Installing the recording converter would register a working webemit.dll and undo the first
    // two faults.
    if (fault != NotLoaded && fault != NoOrdinal) converter.Install(host);
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    EXPECT_EQ(BeginJob(job, input_.object(), identity_, SX_OUTPUT_HTML, options_, nullptr, &error), 0);
    EXPECT_EQ(error, SX_ERR_MODULE) << "fault " << fault;
    EXPECT_EQ(job->converterInstance, nullptr);
    // Checked before and after DestroyJob, since a job that failed to bind must not reach the
    // converter's close either.
    EXPECT_TRUE(converter.events.empty()) << "fault " << fault;
    DestroyJob(job);
    EXPECT_TRUE(converter.events.empty()) << "fault " << fault;
    EXPECT_EQ(host.liveModules(), 0) << "fault " << fault;
    EXPECT_EQ(host.liveBlocks(), 0u);
  }
}

TEST_F(ConverterBindingTest, AConverterWithoutCloseIsStillUnloaded) {
  converter_.absentEntries = {SX_CONV_CLOSE};
  ASSERT_EQ(Begin(SX_OUTPUT_TEXT), 1);
  Destroy();
  EXPECT_EQ(host_.unloads().size(), 2u);
}

// A converter whose Close still asks for the reader, as a converter that
// flushes its output at close might.
struct ClosingConverter {
  ExportJob *job = nullptr;
  SxConverterRequestFn request = nullptr;
  std::vector<intptr_t> answersAtClose;
};
// The converter's functions are plain function pointers with fixed signatures, so they reach the
// test's object through this global. It must be set before BeginJob and stay valid until the job
// is destroyed.
ClosingConverter *closing = nullptr;

// Keeps the job and the request function for use at close. The returned instance must not be null,
// or BeginJob would take the open as refused.
void *ClosingOpen(ExportJob *job, SxConverterRequestFn request, intptr_t, sx_word *, sx_word *, intptr_t,
                  sx_word *, uint32_t) {
  closing->job = job;
  closing->request = request;
  return closing;
}
// Sends one request that goes straight to the reader and one that may ask it for a name, and
// stores both answers for the test to compare.
void ClosingClose(void *, intptr_t) {
  const char *text = nullptr;
  closing->answersAtClose.push_back(closing->request(closing->job, CREQ_READER_PASS, 1, 2));
  closing->answersAtClose.push_back(
      closing->request(closing->job, CREQ_GET_NAME, reinterpret_cast<intptr_t>(&text), 3));
}
int32_t ClosingBegin(void *, uint32_t, uint32_t, int32_t, uint32_t, int32_t, uint32_t) { return 1; }
int32_t ClosingEnd(void *) { return 1; }
// The handler table is static because the job keeps using the pointer after this function returns.
// Its 39 null entries match the default count, as no count is written here.
int32_t ClosingEntry(sx_word *table) {
  static SxTokenHandlerFn handlers[39] = {};
  table[SX_CONV_OPEN] = reinterpret_cast<sx_word>(ClosingOpen);
  table[SX_CONV_CLOSE] = reinterpret_cast<sx_word>(ClosingClose);
  table[SX_CONV_BEGIN] = reinterpret_cast<sx_word>(ClosingBegin);
  table[SX_CONV_END] = reinterpret_cast<sx_word>(ClosingEnd);
  table[SX_CONV_HANDLERS] = reinterpret_cast<sx_word>(handlers);
  return 1;
}

TEST_F(ConverterBindingTest, RequestsFromCloseFindNoReaderOnceItIsGone) {
  ClosingConverter converter;
  closing = &converter;
  // Takes the place of the recording converter's entry that SetUp registered for the plain-text
  // kind.
  host_.RegisterModule("plainemit.dll").ordinals[SX_CONVERTER_ORDINAL] =
      reinterpret_cast<void *>(ClosingEntry);
  reader_.names[3] = "three";
  ASSERT_EQ(Begin(SX_OUTPUT_TEXT), 1);
  // The job has to go while the local converter is alive, because ClosingClose writes into it;
  // leaving this to TearDown would be too late.
  Destroy();
  EXPECT_EQ(converter.answersAtClose, (std::vector<intptr_t>{0, 0}));
  // The zero answers alone could have come from the reader, so these two lines show that it was
  // not asked at all.
  EXPECT_TRUE(reader_.passes.empty());
  EXPECT_TRUE(reader_.nameRequests.empty());
  closing = nullptr;
}

}  // namespace
}  // namespace sectex::test
