// Real PDFs: the project's own (tests/corpus/pdf) and, when SECTEX_CORPUS
// names the shared corpus, every file of its pdf/ folder, each read to its
// end or refused with a PDF's refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tests/readers/reader_harness.h"

namespace pdf_test {
namespace {

using docx_test::ReaderSession;

void ReadFolder(const std::filesystem::path &folder) {
  const std::set<int32_t> refusals = {SX_RERR_NEEDS_PASSWORD, SX_RERR_PDF_DAMAGED, SX_RERR_PDF_OVER_LIMIT};
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".pdf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    ReaderSession session;
    const int32_t begin = session.Begin(entry.path().string());
    if (begin != 0) {
      EXPECT_TRUE(refusals.count(begin)) << begin;
      continue;
    }
    const docx_test::StreamResult stream = session.ReadAll();
    EXPECT_EQ(stream.chunkProblem, "");
    EXPECT_TRUE(stream.error == 0 || refusals.count(stream.error)) << stream.error;
  }
  EXPECT_GT(files, 0) << "no PDF in " << folder;
}

TEST(PdfCorpus, ProjectFixtures) { ReadFolder(PDF_FIXTURES); }

TEST(PdfCorpus, SharedCorpus) {
  const char *root = std::getenv("SECTEX_CORPUS");
  if (!root) GTEST_SKIP() << "SKIPPED LOUDLY: SECTEX_CORPUS is not set, the shared PDF corpus is not read";
  ReadFolder(std::filesystem::path(root) / "pdf");
}

}  // namespace
}  // namespace pdf_test
