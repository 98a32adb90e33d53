// The allocation-failure sweep over a document with notes, references,
// link targets, named links, detected addresses, outline entries, dates and
// images, read in small chunks so that segments are carried: every run,
// whichever allocation fails, ends with nothing left allocated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/interface/host_queries.h"
#include "module/interface/lifecycle.h"
#include "module/output/converter_requests.h"
#include "module/output/note_output.h"
#include "module/output/section_rendering.h"
#include "tests/support/alloc_sweep.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Takes an export job from CreateJob to DestroyJob on a host whose allocations may fail. Document
// builds the stream, and Scenario scripts a reader and converter for it, begins the job, then
// fetches the name list and link table, writes notes, renders sections and requests images.
// Scenario returns true only if the steps it checks all worked. The sweep runs it repeatedly with
// failing allocations, and the last test runs it once without any, to show that the whole path can
// be completed.
Tokens Document() {
  Tokens doc;
  doc.OutlineEntry(0, 1, "Chapter").OutlineEntry(1, 2, "Part");
  doc.OutlineSelect(1).LinkTarget(1).Text("Chapter one").ParagraphEnd();
  doc.Text("See http://example.com/a, and www.example.org.").NotePair(0, 1, 2).FieldNote(FIELD_NOTE1, 3);
  doc.FieldRef(FIELD_REF6, 4).FieldRef(FIELD_REF7, 5).ParagraphEnd();
  doc.FieldDate(2).LinkStart(7).Text("named").LinkEnd().Image("pic.png", 0, 0, 0).ParagraphEnd();
  doc.OutlineSelect(2).LinkTarget(2).Text("Part two").ParagraphEnd();
  doc.Text("More at file:/tmp/x.txt and ").LinkStart(8).Text("more").LinkEnd().FieldNote(FIELD_NOTE2, 6);
  doc.FieldRef(FIELD_REF6, 4).ParagraphEnd();
  return doc;
}

// Apart from the host, everything is built anew inside, so no run inherits state from an earlier
// one.
bool Scenario(FakeHost &host) {
  ScriptedReader reader;
  reader.SetStream(Document(), 120);
  reader.names = {{7, "seven"}, {8, "eight"}};
  // These pairs match the ids in the document: the note pair uses 1 and 2, the two single notes 3
  // and 6, and the references 4 and 5.
  for (auto [kind, id] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {0, 3}, {2, 4}, {3, 5}, {1, 6}})
    reader.SetSubStream(kind, id, Tokens().Text("note " + std::to_string(id)).ParagraphEnd());
  reader.Install(host);
  RecordingConverter converter;
  converter.Install(host);
  sx_word options[SX_OPTIONS_WORDS] = {};
  options[SX_OPT_AUTO_HYPERLINKS] = 1;
  options[SX_OPT_DATE_FLAGS] = SX_DATE_FIXED;
  HeadingSettings settings{};
  InputStream input;
  sx_word identity[SX_IDENTITY_WORDS] = {};
  int32_t error = 0;

  ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
  if (!job) return false;
  bool ok = BeginJob(job, input.object(), identity, SX_OUTPUT_HTML, options, &settings, &error) != 0;
  OutputStream out;
  if (ok) {
    sx_word names[2] = {};
    ok = GetNameList(job, names, 0) != 0 && names[0] == 5;
    GetNameList(job, names, 1);
    sx_word links[2] = {};
    GetLinkTable(job, links, 0);
    ok = ok && links[0] == 2;
    // This loop does not test ok, so notes are written even after the name list or link table has
    // failed; that puts note output to work on a job that is only partly filled.
    for (int32_t mode = 0; mode < 8; ++mode)
      for (int32_t key = 0; key < job->anchorCount; ++key) WriteNotes(job, out.object(), key, mode);
    for (int32_t n = 0; ok && n + 1 < job->anchorCount; ++n) {
      SectionRenderState *state = SelectSection(job, n, out.object(), 1, 100);
      int32_t done = 0;
      // At most pageIndex + 1 calls are made, so a section that keeps reporting itself unfinished
      // ends the loop and fails the check on done below. A null state from SelectSection stops it
      // before RenderNext is called.
      for (int32_t calls = 0; ok && !done && calls <= job->pageIndex; ++calls)
        ok = state && RenderNext(job, state, &done);
      ok = ok && done;
    }
    for (uint32_t flags : {0u, static_cast<uint32_t>(IMAGE_IN_DOCUMENT)}) {
      // The request holds a bare pointer into this string, so the string has to live until the
      // second request has been made.
      const std::string token = Tokens().Image("pic.png", 0, 5, flags).bytes();
      sx_word request[SX_IMAGE_WORDS] = {reinterpret_cast<sx_word>(token.data())};
      ConverterRequest(job, CREQ_IMAGE, reinterpret_cast<intptr_t>(request), 0);
      ok = ok && request[SX_IMAGE_TARGET] != 0;
      ConverterRequest(job, CREQ_IMAGE, reinterpret_cast<intptr_t>(request), 1);
    }
    GetLinkTable(job, links, 1);
  }
  DestroyJob(job);
  return ok;
}

TEST(CompletionSweepTest, EveryAllocationFailureEndsClean) {
  const SweepResult single = SweepAllocationFailures(Scenario);
  EXPECT_TRUE(single.clean()) << single.report;
  // Guards against a scenario that gives up early and so leaves the sweep with little to fail.
  EXPECT_GT(single.allocations, 30);
  const SweepResult from = SweepAllocationFailures(Scenario, SweepMode::From);
  EXPECT_TRUE(from.clean()) << from.report;
}

TEST(CompletionSweepTest, TheDocumentRecordsEverything) {
  FakeHost host;
  ASSERT_TRUE(Scenario(host));
}

}  // namespace
}  // namespace sectex::test
