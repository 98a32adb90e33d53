// Whole conversions of real documents with the k-th request to the job's
// allocator refused, once or from k on. Each run must end in a clear
// failure with no output, or in a whole output folder; either way the
// allocator's accounting shows nothing left and no spool file remains.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_kit.h"
#include "host/allocator.h"
#include "host/conversion.h"
#include "run_cli.h"
#include "sectex/reader.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Runs of every document and fault mode; documents that ask for more
// requests are swept at a sample of k (SampleCounts).
constexpr uint64_t kMaxRunsPerSweep = 60;

struct FaultPlan {
  uint64_t failAt = 0;  // 0: refuse nothing, only count
  bool once = true;
  uint64_t requests = 0;

  static bool Admit(void *context) {
    auto &plan = *static_cast<FaultPlan *>(context);
    const uint64_t request = ++plan.requests;
    if (plan.failAt == 0) return true;
    return plan.once ? request != plan.failAt : request < plan.failAt;
  }
};

class PlanScope {
 public:
  explicit PlanScope(FaultPlan &plan) { host::SetAllocationGate(&FaultPlan::Admit, &plan); }
  ~PlanScope() { host::SetAllocationGate(nullptr, nullptr); }
};

struct Outcome {
  host::ConversionReport report;
  std::map<std::string, std::string> output;
  size_t leftInParent = 0;    // besides the output folder and the spool folder
  size_t spoolFilesSeen = 0;  // while rendering
  size_t spoolFilesLeft = 0;
  uint64_t requests = 0;
};

// pageLimit 0 keeps the default page memory limit.
Outcome Convert(const fs::path &input, host::OutputKind kind, FaultPlan plan, int32_t pageLimit) {
  TempDir work;
  const fs::path spool = work.path() / "spool";
  fs::create_directory(spool);
  Outcome run;
  host::JobSettings settings;
  settings.kind = kind;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  settings.module.textHeadings = SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS;  // plain text only
  if (pageLimit > 0) settings.module.pageMemoryLimit = pageLimit;
  settings.progress = [&](double) {
    run.spoolFilesSeen = std::max(run.spoolFilesSeen, OpenUnnamedFilesIn(spool));
  };
  {
    SpoolFolder folder(spool);
    PlanScope scope(plan);
    run.report = host::ConvertToDirectory(BuiltModule(), settings, input, work.path() / "out");
  }
  run.output = ReadTree(work.path() / "out");
  run.spoolFilesLeft = EntryCount(spool);
  run.leftInParent = EntryCount(work.path()) - 1 - (fs::exists(work.path() / "out") ? 1 : 0);
  run.requests = plan.requests;
  return run;
}

// What is wrong with a run under a fault, or "". A success must write a
// whole output folder; when whole is set, also the very same one as the
// clean run.
std::string Verdict(const Outcome &run, const std::map<std::string, std::string> &clean, bool whole) {
  std::ostringstream wrong;
  const host::AllocatorStats &memory = run.report.memory;
  if (memory.liveBytes != 0 || memory.liveBlocks != 0)
    wrong << memory.liveBlocks << " blocks (" << memory.liveBytes << " bytes) left; ";
  if (run.spoolFilesLeft != 0) wrong << "spool file left; ";
  if (run.report.failure) {
    if (run.report.failure.message.empty()) wrong << "failure without a message; ";
    if (run.leftInParent != 0) wrong << "failure left " << run.leftInParent << " entries behind; ";
    return wrong.str();
  }
  for (const host::SectionInfo &section : run.report.sections)
    if (!run.output.count(section.file)) wrong << "section file " << section.file << " missing; ";
  for (const auto &[name, bytes] : clean) {
    const auto found = run.output.find(name);
    // Every run has its index and sections.json; a whole run everything.
    const bool always = name.rfind("index.", 0) == 0 || name == "sections.json";
    if (found == run.output.end() && (whole || always)) wrong << name << " missing; ";
    if (found != run.output.end() && whole && found->second != bytes) wrong << name << " differs; ";
  }
  if (whole) {
    for (const auto &entry : run.output)
      if (!clean.count(entry.first)) wrong << entry.first << " added; ";
  }
  return wrong.str();
}

struct SweepCase {
  const char *name;
  host::OutputKind kind;
};

void PrintTo(const SweepCase &sweep, std::ostream *out) { *out << sweep.name; }

class AllocationFaults : public ::testing::TestWithParam<SweepCase> {
 protected:
  void Sweep(const fs::path &input, bool whole, int32_t pageLimit = 0) {
    const Outcome clean = Convert(input, GetParam().kind, {}, pageLimit);
    ASSERT_FALSE(clean.report.failure) << input << ": " << clean.report.failure.message;
    ASSERT_GT(clean.requests, 0u);
    if (pageLimit > 0) {
      ASSERT_EQ(clean.spoolFilesSeen, 1u) << input << ": the job did not spool";
    }
    ASSERT_EQ(Convert(input, GetParam().kind, {}, pageLimit).output, clean.output)
        << input << ": output is not repeatable";

    std::vector<std::string> problems;
    uint64_t failures = 0, runs = 0;
    for (bool once : {true, false}) {
      for (uint64_t k : SampleCounts(clean.requests, kMaxRunsPerSweep)) {
        const Outcome run = Convert(input, GetParam().kind, {k, once, 0}, pageLimit);
        ++runs;
        if (run.report.failure) ++failures;
        const std::string wrong = Verdict(run, clean.output, whole);
        if (!wrong.empty()) {
          problems.push_back(std::string(once ? "once" : "from") + " k=" + std::to_string(k) + " (" +
                             (run.report.failure ? run.report.failure.message : "success") + "): " + wrong);
        }
      }
    }
    // Refusing every request from the first on cannot end in success.
    EXPECT_GT(failures, 0u) << input;
    std::ostringstream shown;
    for (size_t i = 0; i < problems.size() && i < 20; ++i) shown << "\n  " << problems[i];
    EXPECT_TRUE(problems.empty()) << input << ": " << problems.size() << " of " << runs
                                  << " runs went wrong (" << clean.requests
                                  << " requests in a clean run):" << shown.str();
  }
};

TEST_P(AllocationFaults, GeneratedBookEndsCleanly) {
  TempDir dir;
  Sweep(WriteBook(dir.path(), 3), false);
}

// Enough chapters for a few hundred requests, swept at a sample of k.
TEST_P(AllocationFaults, GeneratedLongerBookEndsCleanly) {
  TempDir dir;
  Sweep(WriteBook(dir.path(), 25), false);
}

// With the smallest page memory limit the token spool moves to its file, so
// the spool's requests (its name, the page window) are refused as well.
TEST_P(AllocationFaults, SpooledBookEndsCleanly) {
  TempDir dir;
  Sweep(WriteBook(dir.path(), 4, 400), false, 1);
}

TEST_P(AllocationFaults, CorpusDocumentsEndCleanly) {
  const std::vector<fs::path> documents = SmallCorpusDocuments();
  ASSERT_FALSE(documents.empty());
  for (const fs::path &document : documents) Sweep(document, false);
}

// A refused request must fail the job, not quietly drop what it was for:
// the module drops a style, link, note or image whose memory it cannot get
// and goes on, so the host fails every job whose allocator refused anything.
TEST_P(AllocationFaults, GeneratedBookSucceedsOnlyWhole) {
  TempDir dir;
  Sweep(WriteBook(dir.path(), 3), true);
}

TEST_P(AllocationFaults, CorpusDocumentsSucceedOnlyWhole) {
  const std::vector<fs::path> documents = SmallCorpusDocuments();
  ASSERT_FALSE(documents.empty());
  for (const fs::path &document : documents) Sweep(document, true);
}

// The ODT reader's fixtures: headings, notes, comments, lists and tables.
TEST_P(AllocationFaults, OdtDocumentsEndCleanlyAndSucceedOnlyWhole) {
  for (const char *name : {"odfdo__table.odt", "odftoolkit__WorkInProgress-RelaxNGPatterns.odt"}) {
    Sweep(fs::path(SECTEX_ODT_FIXTURES) / name, false);
    Sweep(fs::path(SECTEX_ODT_FIXTURES) / name, true);
  }
}

// A plain text in windows-1252 with CRLF line ends, guessed headings of
// three levels, line breaks and a page break.
TEST_P(AllocationFaults, TextDocumentsEndCleanlyAndSucceedOnlyWhole) {
  TempDir dir;
  std::string text = "CONTENTS\r\n\r\n";
  for (int chapter = 1; chapter <= 6; ++chapter) {
    text += "Chapter " + std::to_string(chapter) + "\r\n\r\n";
    for (int part = 1; part <= 3; ++part) {
      text += std::to_string(chapter) + "." + std::to_string(part) + " Caf\xE9 notes\r\n\r\n";
      text += "A line of the text\r\nand the next one, na\xEFve \x93quoted\x94.\r\n\r\n";
    }
    text += "\f";
  }
  const fs::path input = dir.path() / "notes.txt";
  WriteText(input, text);
  Sweep(input, false);
  Sweep(input, true);
}

// The Markdown reader: its fixture, and a document of headings, notes,
// lists, a table, code and links that the test writes.
TEST_P(AllocationFaults, MarkdownDocumentsEndCleanlyAndSucceedOnlyWhole) {
  TempDir dir;
  const fs::path written = dir.path() / "constructs.md";
  std::ofstream(written)
      << "---\ntitle: Faults\n---\n# One\n\nText with a note[^a] and a [link](https://example.com).\n\n"
         "## Two\n\n- a\n  - b\n\n| x | y |\n|---|--:|\n| 1 | 2 |\n\n```c\nint x;\n```\n\n"
         "# Three\n\n> quoted[^b]\n\n[^a]: First *note*.\n[^b]: Second note.\n";
  for (const fs::path &document :
       {fs::path(SECTEX_TEST_CORPUS) / "md" / "hugoDocs__mathematics.md", written}) {
    Sweep(document, false);
    Sweep(document, true);
  }
}

#ifdef SECTEX_PDF_FIXTURES
// The PDF reader's fixtures: outline sections and links. The job's
// allocator serves the module and the host; the PDF library's own memory is
// bounded by the reader's budget (tests/readers/pdf).
TEST_P(AllocationFaults, PdfDocumentsEndCleanlyAndSucceedOnlyWhole) {
  for (const char *name : {"pdfplumber__pdf_structure.pdf", "pdfminer.six__pagelabels.pdf"}) {
    Sweep(fs::path(SECTEX_PDF_FIXTURES) / name, false);
    Sweep(fs::path(SECTEX_PDF_FIXTURES) / name, true);
  }
}
#endif
// Web pages: the HTML reader's fixtures and a page with headings, a list,
// a table with spans, links and notes.
TEST_P(AllocationFaults, WebPagesEndCleanlyAndSucceedOnlyWhole) {
  TempDir dir;
  const fs::path page = dir.path() / "page.html";
  std::ofstream(page)
      << "<!DOCTYPE html><title>Page</title><h1>One</h1><p>Text with a <a href=\"#two\">link</a>"
         "<sup><a href=\"#fn1\">1</a></sup>.</p><ol><li>a</li><li>b</li></ol><h2 id=\"two\">Two</h2>"
         "<table><tr><th>x</th><th>y</th></tr><tr><td colspan=\"2\">z</td></tr></table>"
         "<h1>Three</h1><p>More<sup><a href=\"#fn2\">2</a></sup></p><section class=\"footnotes\"><ol>"
         "<li id=\"fn1\">First note</li><li id=\"fn2\">Second note</li></ol></section>";
  for (const fs::path &document : {page, fs::path(SECTEX_HTML_FIXTURES) / "readability__rtl-1_source.html",
                                   fs::path(SECTEX_HTML_FIXTURES) / "epub.js__chapter1.xhtml"}) {
    Sweep(document, false);
    Sweep(document, true);
  }
}

// The EPUB reader's fixtures: a table of contents, links between chapters, a picture.
TEST_P(AllocationFaults, EpubBooksEndCleanlyAndSucceedOnlyWhole) {
  for (const char *name : {"readium-js-viewer__internal_link.epub", "epubcheck__ocf-minimal-valid.epub"}) {
    Sweep(fs::path(SECTEX_TEST_CORPUS) / "epub" / name, false);
    Sweep(fs::path(SECTEX_TEST_CORPUS) / "epub" / name, true);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AllocationFaults,
                         ::testing::Values(SweepCase{"html", host::OutputKind::kHtml},
                                           SweepCase{"text", host::OutputKind::kText},
                                           SweepCase{"xml", host::OutputKind::kXml}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sectex::test
