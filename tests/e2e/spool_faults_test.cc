// The token spool under a small page memory limit: spooled output equals the
// output kept in memory, and a spool file that cannot be written (its folder
// a 1 MiB tmpfs, filled to different depths so that the spool's writes run
// short or fail at different records) ends the job with an error and no
// spool file left behind.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kTinyPageLimit = 16 * 1024;

// About 2 MB of text in six chapters: its token stream outgrows 1 MiB.
fs::path WriteLongBook(const fs::path &dir) {
  DocxFixture doc;
  const std::string filler(150, 'x');
  for (int chapter = 1; chapter <= 6; ++chapter) {
    doc.Heading(1, "Chapter " + std::to_string(chapter));
    for (int p = 0; p < 2000; ++p) doc.Paragraph("Paragraph " + std::to_string(p) + " " + filler);
    doc.ParagraphWithFootnote("The end of chapter " + std::to_string(chapter), "A note.");
  }
  const fs::path path = dir / "long-book.docx";
  doc.Write(path);
  return path;
}

host::ConversionReport Convert(const fs::path &input, int32_t pageLimit, const fs::path &out,
                               std::function<void(double)> progress = {}) {
  host::JobSettings settings;
  settings.kind = host::OutputKind::kHtml;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  settings.module.pageMemoryLimit = pageLimit;
  settings.progress = std::move(progress);
  return host::ConvertToDirectory(BuiltModule(), settings, input, out);
}

class SpoolFaults : public ::testing::Test {
 protected:
  void SetUp() override { book_ = WriteLongBook(dir_.path()); }

  TempDir dir_;
  fs::path book_;
};

TEST_F(SpoolFaults, SpooledOutputEqualsOutputKeptInMemory) {
  const host::ConversionReport inMemory = Convert(book_, 64 * 1024 * 1024, dir_.path() / "memory");
  ASSERT_FALSE(inMemory.failure) << inMemory.failure.message;

  const fs::path spool = dir_.path() / "spool";
  fs::create_directory(spool);
  size_t spoolFilesSeen = 0;
  host::ConversionReport spooled;
  {
    SpoolFolder folder(spool);
    spooled = Convert(book_, kTinyPageLimit, dir_.path() / "spooled", [&](double) {
      // The spool file is open but has no name: nothing a
      // killed process could leave behind.
      EXPECT_EQ(EntryCount(spool), 0u);
      spoolFilesSeen = std::max(spoolFilesSeen, OpenUnnamedFilesIn(spool));
    });
  }
  ASSERT_FALSE(spooled.failure) << spooled.failure.message;
  EXPECT_EQ(spoolFilesSeen, 1u) << "the job did not spool to its folder, or its spool file has a name";
  EXPECT_EQ(EntryCount(spool), 0u) << "the spool file outlived its job";
  EXPECT_EQ(ReadTree(dir_.path() / "spooled"), ReadTree(dir_.path() / "memory"));
  EXPECT_EQ(spooled.memory.liveBytes, 0u);
  EXPECT_LT(spooled.memory.peakBytes, inMemory.memory.peakBytes);
}

// A 1 MiB tmpfs, unmounted with the object; mounted() is false where this
// process may not mount.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const fs::path &dir) : dir_(dir) {
    fs::create_directory(dir_);
    mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1m,mode=0700") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string &error() const { return error_; }

 private:
  fs::path dir_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(SpoolFaults, SpoolOnAFullTmpfsFailsAndLeavesNoSpoolFile) {
  const fs::path spool = dir_.path() / "tmpfs";
  SmallTmpfs tmpfs(spool);
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.error();

  // Fillers in steps of three tmpfs pages leave room for every number of
  // spool records from about 64 down to none, and end it at different
  // points of a record: inside the length word or inside the page, so that
  // writes run short before they fail.
  std::vector<size_t> fillers;
  for (size_t filler = 0; filler < 1024 * 1024; filler += 12 * 1024) fillers.push_back(filler);
  fillers.push_back(1024 * 1024);
  for (size_t filler : fillers) {
    SCOPED_TRACE("filler of " + std::to_string(filler) + " bytes");
    {
      std::ofstream fill(spool / "filler", std::ios::binary | std::ios::trunc);
      const std::string block(4096, 'f');
      for (size_t done = 0; done < filler && fill; done += block.size())
        fill.write(block.data(), block.size());
    }
    const fs::path work = dir_.path() / ("run-" + std::to_string(filler));
    fs::create_directory(work);
    host::ConversionReport report;
    {
      SpoolFolder folder(spool);
      report = Convert(book_, kTinyPageLimit, work / "out");
    }
    ASSERT_TRUE(report.failure) << "the spool cannot fit, yet the job succeeded";
    EXPECT_FALSE(report.failure.message.empty());
    EXPECT_EQ(EntryCount(spool), 1u) << "a spool file was left beside the filler";
    EXPECT_EQ(EntryCount(work), 0u) << "the failed job left output";
    EXPECT_EQ(report.memory.liveBytes, 0u);
    EXPECT_EQ(report.memory.liveBlocks, 0u);
  }
}

}  // namespace
}  // namespace sectex::test
