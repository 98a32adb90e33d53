// Scans a document as one page of the first pass, through the real scanner
// and dispatch table, and finishes the section index.
#ifndef SECTEX_TESTS_MODULE_RENDER_TEST_SCAN_H
#define SECTEX_TESTS_MODULE_RENDER_TEST_SCAN_H

#include <string>

#include "module/analysis/dispatch.h"
#include "module/analysis/section_index.h"
#include "tests/module/render_test_job.h"

namespace sectex::test {

// Turns a built token string into section tables that a test can read: ScanPage binds the
// converter if the job has none, stores the document as page 0 and scans it, ScanDocument goes on
// to finish the index, and the two title helpers copy titles out of the result.
inline bool ScanPage(TestJob &t, const Tokens &document) {
  if (t.job->converterInstance == nullptr && !t.BindConverter()) return false;
  t.SetPages({document.bytes()});
  // The word is lengths[0], which pageLengths also points at, so bytes a handler inserts into the
  // page show up in the spool's own length.
  t.job->pageFillWord = &t.lengths[0];
  const bool scanned = ScanChunk(t.job, t.buffers[0], static_cast<uint32_t>(t.lengths[0])) != 0;
  t.job->pageFillWord = nullptr;
  return scanned;
}

inline bool ScanDocument(TestJob &t, const Tokens &document) {
  return ScanPage(t, document) && FinishSectionIndex(t.job) != 0;
}

inline std::string SectionTitle(const ExportJob *job, int32_t section) {
  const SectionEntry &entry = job->sections[section];
  return entry.title ? std::string(entry.title, static_cast<size_t>(entry.titleLength))
                     : std::string("<none>");
}

inline std::string SubTitle(const ExportJob *job, int32_t section, int32_t sub) {
  const SubSectionEntry &entry = job->sections[section].subEntries[sub];
  return entry.title ? std::string(entry.title, static_cast<size_t>(entry.titleLength))
                     : std::string("<none>");
}

}  // namespace sectex::test

#endif
