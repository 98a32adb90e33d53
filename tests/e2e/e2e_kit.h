// What the end-to-end reliability tests share: the built module, the
// documents they convert and a whole output folder read back for comparison.
#ifndef SECTEX_TESTS_E2E_E2E_KIT_H
#define SECTEX_TESTS_E2E_E2E_KIT_H

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/export_module.h"

namespace sectex::test {

// libsectex.so and its plug-ins from the build tree, loaded once.
const host::ExportModule &BuiltModule();

// A document of chapters with a link, a footnote, a sub-heading and
// paragraphs each, and an image at the end, written into dir; its path.
std::filesystem::path WriteBook(const std::filesystem::path &dir, int chapters, int paragraphs = 4);

// Small documents of tests/corpus that have notes, tables, links and
// images; a missing one fails the test.
std::vector<std::filesystem::path> SmallCorpusDocuments();

// Points TMPDIR, where the module's spool file goes, at dir for the scope.
class SpoolFolder {
 public:
  explicit SpoolFolder(const std::filesystem::path &dir);
  ~SpoolFolder();
  SpoolFolder(const SpoolFolder &) = delete;
  SpoolFolder &operator=(const SpoolFolder &) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};

// Every file under dir, by its path relative to dir, with its bytes.
std::map<std::string, std::string> ReadTree(const std::filesystem::path &dir);

// The entries of dir (none when it does not exist).
size_t EntryCount(const std::filesystem::path &dir);
// Files this process holds open that were in dir and lost their names (a
// spool file, which has no name while its job runs).
size_t OpenUnnamedFilesIn(const std::filesystem::path &dir);

// Up to limit values from 1 to total: all of them when they fit, otherwise
// the first and last quarter of limit and evenly spaced ones between, where
// the start and the end of a job hold most of its distinct failure paths.
std::vector<uint64_t> SampleCounts(uint64_t total, uint64_t limit);

}  // namespace sectex::test

#endif
