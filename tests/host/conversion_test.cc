// The host library driving the built module in-process: cancellation and
// the job's accounting.
#include "host/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "docx_fixture.h"
#include "run_cli.h"
#include "service_table.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Loads the built module and writes a book of 20 chapters with 20 paragraphs each, which gives the
// tests enough progress reports to cancel in the middle or to check their order. Tests add their
// callbacks to settings_ before they convert.
class Conversion : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = host::ExportModule::Load(SECTEX_MODULE_DIR, error);
    // A fatal failure in SetUp keeps the test body from running, so the tests may dereference
    // module_ without a check.
    ASSERT_TRUE(module_) << error;
    settings_.moduleDirectory = SECTEX_MODULE_DIR;
    // The job keeps a pointer to the flag, so a callback can set it while the conversion runs.
    // Both are members of the fixture, and cancel_ is declared first, so it outlives the settings
    // that point to it.
    settings_.cancel = &cancel_;
    DocxFixture doc;
    for (int s = 1; s <= 20; ++s) {
      doc.Heading(1, "Chapter " + std::to_string(s));
      for (int p = 0; p < 20; ++p)
        doc.Paragraph("Paragraph " + std::to_string(p) + " of chapter " + std::to_string(s));
    }
    doc.Write(dir_.path() / "book.docx");
  }

  TempDir dir_;
  std::unique_ptr<host::ExportModule> module_;
  std::atomic<bool> cancel_{false};
  host::JobSettings settings_;
};

TEST_F(Conversion, CancellingWhileRenderingLeavesNothing) {
  int reports = 0;
  settings_.progress = [&](double) {
    // Waits for the third report, so that the job is stopped when writing is under way and not
    // before it starts.
    if (++reports == 3) cancel_ = true;
  };
  const host::ConversionReport report =
      host::ConvertToDirectory(*module_, settings_, dir_.path() / "book.docx", dir_.path() / "out");
  EXPECT_EQ(report.failure.kind, host::FailureKind::kCancelled) << report.failure.message;
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));
  EXPECT_EQ(report.memory.liveBytes, 0u);
  // Counts the entries in the directory: only book.docx may remain. This also catches partial
  // output left under another name, which the check for "out" would miss.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(Conversion, ProgressRisesToTheEndAndTheJobFreesAll) {
  double last = 0;
  bool rising = true;
  settings_.progress = [&](double fraction) {
    // The small tolerance lets rounding in the fractions pass without hiding a real step back.
    rising = rising && fraction >= last - 1e-9;
    last = fraction;
  };
  const host::ConversionReport report =
      host::ConvertToDirectory(*module_, settings_, dir_.path() / "book.docx", dir_.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  EXPECT_TRUE(rising);
  EXPECT_DOUBLE_EQ(last, 1.0);
  EXPECT_EQ(report.sections.size(), 20u);
  EXPECT_EQ(report.memory.liveBytes, 0u);
  EXPECT_EQ(report.memory.liveBlocks, 0u);
  // Shows that memory was counted at all. Without it, the zeros above would also hold for
  // accounting that recorded nothing.
  EXPECT_GT(report.memory.peakBytes, 0u);
}

// The reading of the document is reported first, then the writing; each
// phase starts at 0, never falls and ends at 1.
TEST_F(Conversion, ProgressReportsTheReadingAndThenTheWriting) {
  // Both callbacks add to one list, tagged r for reading and w for writing, so the order between
  // the phases is kept as well as the values.
  std::vector<std::pair<char, double>> reports;
  settings_.readProgress = [&](double fraction) { reports.emplace_back('r', fraction); };
  settings_.progress = [&](double fraction) { reports.emplace_back('w', fraction); };
  const host::ConversionReport report =
      host::ConvertToDirectory(*module_, settings_, dir_.path() / "book.docx", dir_.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front(), std::make_pair('r', 0.0));
  EXPECT_EQ(reports.back(), std::make_pair('w', 1.0));
  const auto firstWrite =
      std::find_if(reports.begin(), reports.end(), [](auto &r) { return r.first == 'w'; });
  // Must hold before the next line, which steps back from this position and reads the entry there.
  ASSERT_NE(firstWrite, reports.begin());
  EXPECT_EQ(*std::prev(firstWrite), std::make_pair('r', 1.0));
  for (auto r = reports.begin() + 1; r != reports.end(); ++r) {
    // The change of phase is the one place where the tag changes and the fraction may drop, from 1
    // back to the start, so it is left out of both checks. Any later change of tag means that the
    // phases are mixed.
    if (r == firstWrite) continue;
    EXPECT_EQ(r->first, std::prev(r)->first) << "phases interleave at report " << (r - reports.begin());
    EXPECT_GE(r->second, std::prev(r)->second - 1e-9) << "falls at report " << (r - reports.begin());
  }
}

// Cancelling while the document is read ends the job as cancelled.
TEST_F(Conversion, CancellingWhileReadingLeavesNothing) {
  // Sets the flag at the very first report of the reading, so the writing should not begin.
  settings_.readProgress = [&](double) { cancel_ = true; };
  const host::ConversionReport report =
      host::ConvertToDirectory(*module_, settings_, dir_.path() / "book.docx", dir_.path() / "out");
  EXPECT_EQ(report.failure.kind, host::FailureKind::kCancelled) << report.failure.message;
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));
  EXPECT_EQ(report.memory.liveBytes, 0u);
}

// Readers ask the services table whether the job was cancelled, between the
// chunks they hand out; a host without a cancel flag never cancels.
TEST(HostCancelled, TheServicesTableAnswersWithTheJobsFlag) {
  std::atomic<bool> cancel{false};
  host::ServiceSettings settings;
  settings.cancel = &cancel;
  host::HostServices services(settings);
  auto cancelled = Entry<SxHostCancelledFn>(services, SX_HOST_CANCELLED);
  ASSERT_NE(cancelled, nullptr);
  EXPECT_EQ(cancelled(services.table()), 0);
  // The table was built before this change, so the answer of 1 shows that the flag is read at each
  // call and not copied at the start.
  cancel = true;
  EXPECT_EQ(cancelled(services.table()), 1);
  // Default settings have no flag. The entry must cope with that and answer 0.
  host::HostServices uncancellable({});
  EXPECT_EQ(Entry<SxHostCancelledFn>(uncancellable, SX_HOST_CANCELLED)(uncancellable.table()), 0);
}

// A reader that takes the document through the host's input stream (1000
// bytes per read, no tokens) beside the built module and converters.
class StreamReading : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real module and converters are linked into the test's own directory, so that one file
    // there can be exchanged without touching the build.
    for (const char *name : {"libsectex.so", "webemit.so", "plainemit.so", "tagemit.so", "pictbridge.so"}) {
      fs::create_symlink(fs::path(SECTEX_MODULE_DIR) / name, dir_.path() / name);
    }
    // The test reader takes the name docxread.so, so the module loads it in place of the usual
    // reader for the .docx file written below.
    fs::create_symlink(SECTEX_STREAM_READER, dir_.path() / "docxread.so");
    std::string error;
    module_ = host::ExportModule::Load(dir_.path(), error);
    ASSERT_TRUE(module_) << error;
    settings_.moduleDirectory = dir_.path();
    settings_.cancel = &cancel_;
    // The size sets the numbers in the tests: 100000 bytes at 1000 per read make 100 reads, each
    // worth 0.01. The content need not be a real package, since the test reader only takes bytes.
    WriteText(dir_.path() / "doc.docx", std::string(100 * 1000, 'x'));
  }

  // Uses settings_ as it stands, so tests must set their callbacks before calling this.
  host::ConversionReport Convert() {
    return host::ConvertToDirectory(*module_, settings_, dir_.path() / "doc.docx", dir_.path() / "out");
  }

  // Members are destroyed in reverse order, so the module is released before the directory that
  // holds the links it was loaded from.
  TempDir dir_;
  std::unique_ptr<host::ExportModule> module_;
  std::atomic<bool> cancel_{false};
  host::JobSettings settings_;
};

TEST_F(StreamReading, TheReadingRisesWithTheBytesTheReaderTook) {
  std::vector<double> reading;
  settings_.readProgress = [&](double fraction) { reading.push_back(fraction); };
  const host::ConversionReport report = Convert();
  ASSERT_FALSE(report.failure) << report.failure.message;
  // 0, one report per kilobyte read (a hundredth each), then 1.
  ASSERT_EQ(reading.size(), 102u);
  EXPECT_EQ(reading.front(), 0.0);
  EXPECT_DOUBLE_EQ(reading[1], 0.01);
  // Entry 0 is the report at the start, so the index equals the number of reads done: after 50
  // reads, 50000 of 100000 bytes are taken.
  EXPECT_DOUBLE_EQ(reading[50], 0.5);
  // Equal neighbours are allowed, and needed: the hundredth read already reaches 1, and the
  // closing report repeats it.
  EXPECT_TRUE(std::is_sorted(reading.begin(), reading.end()));
  EXPECT_EQ(reading.back(), 1.0);
}

TEST_F(StreamReading, CancellingFailsTheReadersNextRead) {
  int reports = 0;
  settings_.readProgress = [&](double fraction) {
    ++reports;
    // The flag is set inside the report of the thirtieth read. That read still succeeds, and the
    // next one fails before it reports, so the closing report of 1 does not come either.
    if (fraction >= 0.3) cancel_ = true;
  };
  const host::ConversionReport report = Convert();
  EXPECT_EQ(report.failure.kind, host::FailureKind::kCancelled) << report.failure.message;
  EXPECT_EQ(reports, 31);  // 0, then 0.01 to 0.30: the read after the cancel failed
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));
  EXPECT_EQ(report.memory.liveBytes, 0u);
}

}  // namespace
}  // namespace sectex::test
