// Whole documents through BeginJob: headings found during the first pass,
// cut into many small pages with carried segments, then every section
// selected and rendered. Each paragraph reaches the output exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "module/output/section_rendering.h"
#include "tests/support/alloc_sweep.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

struct Document {
  Tokens tokens;
  std::string text;                 // what rendering every section writes
  std::vector<std::string> titles;  // of the top-level sections
  std::vector<std::string> subTitles;
};

// The output without the newlines that the line breaking inserts.
std::string Unbroken(const std::string &text) {
  // Dropping newlines loses no document text, since MakeDocument puts none in.
  std::string kept;
  for (char c : text)
    if (c != '\n') kept += c;
  return kept;
}

// Body paragraphs with a level-1 heading every fifth paragraph and a level-2
// heading between, some paragraphs long enough to be cut by the reads.
Document MakeDocument(int paragraphs) {
  Document doc;
  // The heading tests come first, so paragraph 6 is "Chapter 6" although 6 divides by 3, while 0
  // and 9 get the 60 extra characters. Paragraph 0 stands before any heading. A count that ends on
  // a chapter without its part would break the check for one sub-entry per section.
  for (int i = 0; i < paragraphs; ++i) {
    std::string text = "paragraph " + std::to_string(i);
    if (i % 5 == 1) {
      text = "Chapter " + std::to_string(i);
      doc.tokens.OutlineLevel(1);
      doc.titles.push_back(text + "|");  // the title as the converter renders it
    } else if (i % 5 == 3) {
      text = "Part " + std::to_string(i);
      doc.tokens.OutlineLevel(2);
      doc.subTitles.push_back(text + "|");
    } else if (i % 3 == 0) {
      text += std::string(60, 'x');
    }
    // Splitting the text makes a title or paragraph arrive in two pieces that must be joined
    // again. The shortest texts, such as "Part 3", have more than 4 characters, so neither piece
    // is empty.
    doc.tokens.Font(1, 20).Text(text.substr(0, 4)).Text(text.substr(4)).ParagraphEnd();
    doc.text += text + "|";
  }
  return doc;
}

class RenderDocumentTest : public ::testing::Test {
 protected:
  // Begins a job of the HTML kind on the host with doc read max bytes at a time.
  static ExportJob *Begin(FakeHost &host, ScriptedReader &reader, RecordingConverter &converter,
                          const Document &doc, size_t max, InputStream &input, sx_word *options,
                          HeadingSettings *settings) {
    reader.SetStream(doc.tokens, max);
    reader.Install(host);
    // This must be the same mark that MakeDocument puts after each paragraph and title, or no
    // comparison holds.
    converter.paragraphEndText = "|";
    converter.Install(host);
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    if (!job) return nullptr;
    // The array is gone when Begin returns, so nothing may read the identity through its pointer
    // after that.
    sx_word identity[SX_IDENTITY_WORDS] = {};
    if (!BeginJob(job, input.object(), identity, SX_OUTPUT_HTML, options, settings, &error)) {
      // A failed job is released here, so a null result leaves the caller nothing to destroy.
      DestroyJob(job);
      return nullptr;
    }
    return job;
  }

  // Renders sections 0 to anchorCount - 2 into out; false on any failure.
  static bool RenderEverything(ExportJob *job, OutputStream &out, int32_t progressTotal = 0) {
    // The last anchor only marks the end of the last section, so there is one section fewer than
    // there are anchors. sectionCount would be the wrong limit, as it counts top-level headings
    // while level-2 headings start sections of their own.
    for (int32_t n = 0; n + 1 < job->anchorCount; ++n) {
      SectionRenderState *state = SelectSection(job, n, out.object(), 0, progressTotal);
      if (!state) return false;
      int32_t done = 0;
      for (int calls = 0; !done; ++calls) {
        // The limit turns a render that never reports done into a failure instead of an endless
        // loop. With pageIndex 0, two calls are allowed and a third fails.
        if (calls > job->pageIndex + 1 || !RenderNext(job, state, &done)) return false;
      }
    }
    return true;
  }

  FakeHost host_;
  ScriptedReader reader_;
  RecordingConverter converter_;
  InputStream input_;
  OutputStream out_;
  sx_word options_[SX_OPTIONS_WORDS] = {};
  HeadingSettings settings_{};
};

TEST_F(RenderDocumentTest, EveryParagraphOnceWhateverTheReadSize) {
  const Document doc = MakeDocument(60);
  // 4096 and 300 need yield only one page, while 97 and 41 must give a pageIndex above 20. At 41
  // even the run of 60 characters cannot fit in one read.
  for (size_t max : {4096u, 300u, 97u, 41u}) {
    FakeHost host;
    ScriptedReader reader;
    RecordingConverter converter;
    OutputStream out;
    ExportJob *job = Begin(host, reader, converter, doc, max, input_, options_, &settings_);
    ASSERT_NE(job, nullptr) << max;
    ASSERT_EQ(job->sectionCount, static_cast<int32_t>(doc.titles.size())) << max;
    EXPECT_EQ(job->anchors[0].offset, 0) << "the first section holds the paragraph before its heading";
    for (size_t s = 0; s < doc.titles.size(); ++s) {
      const SectionEntry &section = job->sections[s];
      // The title is compared by its stated length, so the test does not rely on a terminator.
      EXPECT_EQ(std::string(section.title, static_cast<size_t>(section.titleLength)), doc.titles[s]) << max;
      ASSERT_EQ(section.subCount, 1) << max;
      EXPECT_EQ(
          std::string(section.subEntries[0].title, static_cast<size_t>(section.subEntries[0].titleLength)),
          doc.subTitles[s]);
    }
    // The converter may already have run while the titles were made, so only the begins added
    // after this point are counted: one for each section, however many calls it takes.
    const size_t rendersBefore = converter.begins.size();
    ASSERT_TRUE(RenderEverything(job, out, 100)) << max;
    EXPECT_EQ(Unbroken(out.text()), doc.text) << "read size " << max;
    EXPECT_EQ(converter.begins.size() - rendersBefore, static_cast<size_t>(job->anchorCount - 1));
    EXPECT_EQ(converter.ends, static_cast<int>(converter.begins.size()));
    EXPECT_GT(job->pageIndex, max < 100 ? 20 : -1);
    DestroyJob(job);
    EXPECT_EQ(host.liveBlocks(), 0u);
  }
}

TEST_F(RenderDocumentTest, AFaultingHandlerFailsOnlyItsSection) {
  const Document doc = MakeDocument(30);
  converter_.behaviour[TOKEN_SPECIAL_CHAR] = HandlerBehaviour::Fault;
  Document faulty = doc;
  // This is the document's one special character, so only the last section meets the faulting
  // handler. Beginning the job must still succeed.
  faulty.tokens.Text("bad").SpecialChar('!').ParagraphEnd();
  ExportJob *job = Begin(host_, reader_, converter_, faulty, 4096, input_, options_, &settings_);
  ASSERT_NE(job, nullptr);
  // Section indexes end at anchorCount - 2, because the last anchor starts no section.
  const int32_t last = job->anchorCount - 2;
  int32_t done = 0;
  SectionRenderState *state = SelectSection(job, last, out_.object(), 0, 0);
  const int endsBefore = converter_.ends;
  EXPECT_EQ(RenderNext(job, state, &done), 0);
  EXPECT_EQ(converter_.ends, endsBefore) << "no End after a fault";
  // Whatever the failed section wrote before the fault has to go, or it would mix with the text
  // compared below.
  out_.Clear();
  state = SelectSection(job, 0, out_.object(), 0, 0);
  EXPECT_EQ(RenderNext(job, state, &done), 1) << "the process and the job go on";
  // Section 0 stops before "Part 3". Paragraph 0 has the 60 extra characters and paragraph 2 does
  // not, as 2 is not divisible by 3.
  EXPECT_EQ(Unbroken(out_.text()), "paragraph 0" + std::string(60, 'x') + "|Chapter 1|paragraph 2|");
  DestroyJob(job);
}

TEST_F(RenderDocumentTest, AllocationFailureSweepLeavesNothingLive) {
  const Document doc = MakeDocument(16);
  const SweepResult sweep = SweepAllocationFailures([&](FakeHost &host) {
    ScriptedReader reader;
    RecordingConverter converter;
    OutputStream out;
    InputStream input;
    sx_word options[SX_OPTIONS_WORDS] = {};
    HeadingSettings settings{};
    ExportJob *job = Begin(host, reader, converter, doc, 120, input, options, &settings);
    if (!job) return false;
    // Rendering without an error is not enough: output that lost text after a failed allocation
    // must not count as a success.
    const bool rendered = RenderEverything(job, out) && Unbroken(out.text()) == doc.text;
    DestroyJob(job);
    return rendered;
  });
  EXPECT_TRUE(sweep.clean()) << sweep.report;
  // This guards against a sweep that stops after a few runs and so proves little.
  EXPECT_GT(sweep.runs, 10);
}

}  // namespace
}  // namespace sectex::test
