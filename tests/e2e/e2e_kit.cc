/*
 * Supplies a module loaded once per process, input documents built on the spot or picked from the
 * corpus, and views of what a conversion leaves behind. SpoolFolder changes TMPDIR for the whole
 * process, so it must be in place before the code that looks the variable up. EntryCount and
 * OpenUnnamedFilesIn can then watch that same folder, for named and for unlinked files. ReadTree
 * returns a map, so two output folders can be compared with one equality test.
 */
#include "e2e_kit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "docx_fixture.h"

namespace sectex::test {

namespace fs = std::filesystem;

const host::ExportModule &BuiltModule() {
  static const std::unique_ptr<host::ExportModule> module = [] {
    std::string error;
    auto loaded = host::ExportModule::Load(SECTEX_MODULE_DIR, error);
    if (!loaded) ADD_FAILURE() << "libsectex.so does not load from " << SECTEX_MODULE_DIR << ": " << error;
    return loaded;
  }();
  // ADD_FAILURE records the failure but does not stop, and a reference cannot stand for a missing
  // module.
  if (!module) std::abort();
  return *module;
}

// The image data holds zero bytes, so its string needs the explicit length of 43. The literal is
// split before "D" because D is a hex digit and would be read as part of the escape before it.
fs::path WriteBook(const fs::path &dir, int chapters, int paragraphs) {
  // A 1x1 GIF.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
      "D\x01\x00;",
      43);
  DocxFixture doc;
  for (int chapter = 1; chapter <= chapters; ++chapter) {
    const std::string name = "Chapter " + std::to_string(chapter);
    doc.Heading(1, name);
    doc.Paragraph(name + " opens at https://example.org/" + std::to_string(chapter) + " with a link.");
    doc.ParagraphWithFootnote("A claim in " + name, "The note that backs " + name + ".");
    doc.Heading(2, name + ", part two");
    for (int p = 0; p < paragraphs; ++p)
      doc.Paragraph("Paragraph " + std::to_string(p) + " of " + name + ".");
  }
  doc.Image("dot.gif", gif, "a dot");
  const fs::path path =
      dir / ("book-" + std::to_string(chapters) + "x" + std::to_string(paragraphs) + ".docx");
  doc.Write(path);
  return path;
}

std::vector<fs::path> SmallCorpusDocuments() {
  const fs::path corpus = fs::path(SECTEX_TEST_CORPUS) / "docx";
  std::vector<fs::path> found;
  for (const char *name : {"mammoth.js__endnotes.docx", "poi__table_footnotes.docx",
                           "python-docx__par-hlink-frags.docx", "poi__WithGIF.docx"}) {
    if (fs::exists(corpus / name))
      found.push_back(corpus / name);
    else
      ADD_FAILURE() << "the test corpus has no " << (corpus / name);
  }
  return found;
}

SpoolFolder::SpoolFolder(const fs::path &dir) {
  // The value is copied because setenv may invalidate the pointer. hadOld_ tells an unset variable
  // from an empty one, so the destructor can restore either.
  if (const char *old = std::getenv("TMPDIR")) old_ = old, hadOld_ = true;
  setenv("TMPDIR", dir.c_str(), 1);
}

SpoolFolder::~SpoolFolder() {
  if (hadOld_)
    setenv("TMPDIR", old_.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

std::map<std::string, std::string> ReadTree(const fs::path &dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto &entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), dir).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

size_t EntryCount(const fs::path &dir) {
  if (!fs::exists(dir)) return 0;
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

std::vector<uint64_t> SampleCounts(uint64_t total, uint64_t limit) {
  std::vector<uint64_t> counts;
  if (total <= limit) {
    for (uint64_t k = 1; k <= total; ++k) counts.push_back(k);
    return counts;
  }
  // With total 100 and limit 8, edge is 2 and middle is 4. The result is 1, 2, then 3, 27, 51, 75,
  // then 99, 100. As total exceeds limit here, the steps are larger than one and no value repeats.
  const uint64_t edge = limit / 4, middle = limit - 2 * edge;
  for (uint64_t k = 1; k <= edge; ++k) counts.push_back(k);
  const uint64_t span = total - 2 * edge;
  for (uint64_t i = 0; i < middle; ++i) counts.push_back(edge + 1 + i * span / middle);
  for (uint64_t k = total - edge + 1; k <= total; ++k) counts.push_back(k);
  return counts;
}

// Files this process holds open that were in dir and lost their names.
size_t OpenUnnamedFilesIn(const fs::path &dir) {
  size_t count = 0;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    // Linux adds " (deleted)" to the link target of an unlinked file. The slash after dir keeps a
    // sibling such as "/tmp/ab" from matching "/tmp/a". The kernel reports resolved absolute
    // paths, so dir must be one as well.
    if (!error && target.rfind(dir.string() + "/", 0) == 0 && target.find(" (deleted)") != std::string::npos)
      ++count;
  }
  return count;
}

}  // namespace sectex::test
