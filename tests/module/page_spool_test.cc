// The page spool on its own: pages filled the way the first pass fills
// them, the spill to the spool file, the window and its reloads, teardown.
#include "module/intake/page_spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "module/interface/lifecycle.h"
#include "module/platform/file_layer.h"
#include "sectex/tokens.h"
#include "tests/module/spool_path.h"
#include "tests/support/alloc_sweep.h"
#include "tests/support/fake_host.h"

namespace sectex::test {
namespace {

constexpr int32_t kPage = kPageSize;

// A page's bytes: its number everywhere, so a page served as another shows.
uint8_t PageByte(int32_t page) { return static_cast<uint8_t>(page * 7 + 1); }
int32_t PageFill(int32_t page) { return 100 + page; }
// Bytes of the records of pages 0 to pages - 1: a length word and the filled bytes each.
int64_t RecordBytes(int32_t pages) {
  int64_t bytes = 0;
  for (int32_t page = 0; page < pages; ++page) bytes += kSpoolLengthWordSize + PageFill(page);
  return bytes;
}

class SpoolTest : public ::testing::Test {
 protected:
  void SetUp() override { job_ = NewJob(host_); }
  void TearDown() override {
    DestroyJob(job_);
    EXPECT_EQ(host_.liveBlocks(), 0u);
  }

  ExportJob *NewJob(FakeHost &host) {
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    job->options = options_;
    return job;
  }
  void SetLimit(int32_t limit) { options_[SX_OPT_PAGE_MEMORY_LIMIT] = static_cast<uint32_t>(limit); }

  // One page as the first pass fills it; false when the spool refused it.
  static bool AddPage(ExportJob *job) {
    int32_t *fill = nullptr;
    uint8_t *page = SpoolNewPage(job, &fill);
    if (!page) return false;
    std::memset(page, PageByte(job->pageIndex), kPage);
    *fill = PageFill(job->pageIndex);
    ++job->pageIndex;
    return true;
  }
  // The end of the pass: pageIndex is the last page, the spool complete.
  static bool Finish(ExportJob *job) {
    --job->pageIndex;
    if (job->spoolFileName) return SpoolFlush(job) == 1;
    job->lastSlot = job->pageIndex;
    return true;
  }
  void Fill(int32_t pages) {
    for (int32_t i = 0; i < pages; ++i) ASSERT_TRUE(AddPage(job_));
    ASSERT_TRUE(Finish(job_));
  }

  void ExpectPage(int32_t page) {
    int32_t fill = -1;
    const uint8_t *bytes = SpoolFetchPage(job_, page, &fill);
    ASSERT_NE(bytes, nullptr) << "page " << page;
    EXPECT_EQ(fill, PageFill(page)) << "page " << page;
    EXPECT_EQ(bytes[0], PageByte(page)) << "page " << page;
    EXPECT_EQ(bytes[fill - 1], PageByte(page)) << "page " << page;
  }

  static int64_t FileSize(const char *path) {
    struct stat st {};
    return stat(path, &st) == 0 ? st.st_size : -1;
  }

  FakeHost host_;
  sx_word options_[SX_OPTIONS_WORDS] = {};
  ExportJob *job_ = nullptr;
};

TEST_F(SpoolTest, LimitNeverReachedKeepsEveryPageInMemory) {
  SetLimit(100 * kPage);
  Fill(6);
  EXPECT_EQ(job_->spoolFileName, nullptr);
  EXPECT_TRUE(host_.tempNames().empty());
  EXPECT_EQ(job_->lastSlot, 5);
  EXPECT_EQ(job_->spooledBytes, 6 * kPage);
  for (int32_t page = 5; page >= 0; --page) ExpectPage(page);
}

TEST_F(SpoolTest, SinglePageEndsAtIndexZero) {
  Fill(1);
  EXPECT_EQ(job_->pageIndex, 0);
  EXPECT_EQ(job_->lastSlot, 0);
  ExpectPage(0);
}

// Below three pages any limit spills at the fourth page; exactly three pages
// spill at the fifth.
TEST_F(SpoolTest, SpillComesAtTheFourthPageForSmallLimits) {
  struct Case {
    int32_t limit;
    int32_t pagesBeforeSpill;
  };
  for (const Case c : {Case{0, 3}, Case{-5, 3}, Case{3 * kPage - 1, 3}, Case{3 * kPage, 4}}) {
    FakeHost host;
    SetLimit(c.limit);
    ExportJob *job = NewJob(host);
    for (int32_t i = 0; i < c.pagesBeforeSpill; ++i) {
      ASSERT_TRUE(AddPage(job));
      EXPECT_EQ(job->spoolFileName, nullptr) << "limit " << c.limit;
    }
    ASSERT_TRUE(AddPage(job));
    ASSERT_NE(job->spoolFileName, nullptr) << "limit " << c.limit;
    EXPECT_EQ(job->lastSlot, c.pagesBeforeSpill - 1);
    DestroyJob(job);
    EXPECT_EQ(host.liveBlocks(), 0u);
  }
}

TEST_F(SpoolTest, FirstSpillWritesAllButTheNewestPage) {
  SetLimit(0);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(AddPage(job_));
  ASSERT_NE(job_->spoolFileName, nullptr);
  EXPECT_EQ(host_.tempPrefixes(), std::vector<std::string>{"dsa"});
  EXPECT_EQ(job_->lastSlot, 2);
  EXPECT_EQ(job_->windowFirstPage, 2);
  EXPECT_EQ(job_->nextSlot, 2);
  // Two records left the window: in the file or in the write buffer before it.
  EXPECT_EQ(FileSize(SpoolPath(job_).c_str()) + job_->spoolWriteFill, RecordBytes(2));
  // The file lost its name as soon as it was opened.
  EXPECT_NE(access(job_->spoolFileName, F_OK), 0);
  // Page 2 moved to slot 0, page 3 was handed out in slot 1.
  EXPECT_EQ(job_->pageBuffers[0][0], PageByte(2));
  EXPECT_EQ(job_->pageLengths[0], PageFill(2));
  EXPECT_EQ(job_->pageBuffers[1][0], PageByte(3));
  // The previous page can still be shortened before it goes to the file.
  SpoolShortenPage(job_, 40, 2);
  ASSERT_TRUE(Finish(job_));
  EXPECT_EQ(FileSize(SpoolPath(job_).c_str()), RecordBytes(4) - 40);
  EXPECT_EQ(job_->spoolWriteBuffer, nullptr);  // the flush gave it back
  int32_t fill = 0;
  ASSERT_NE(SpoolFetchPage(job_, 2, &fill), nullptr);
  EXPECT_EQ(fill, PageFill(2) - 40);
}

TEST_F(SpoolTest, SpoolFileHoldsEveryPageInOrder) {
  SetLimit(0);
  const int32_t pages = 11;
  Fill(pages);
  const std::string path = SpoolPath(job_);
  const std::string name = job_->spoolFileName;
  // Only the filled bytes of each page go to the file.
  ASSERT_EQ(FileSize(path.c_str()), RecordBytes(pages));
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (int32_t page = 0; page < pages; ++page) {
    const auto *record = reinterpret_cast<const uint8_t *>(bytes.data()) + RecordBytes(page);
    const int32_t fill = PageFill(page);
    EXPECT_EQ(sx_get_i32(record), fill) << "record " << page;
    EXPECT_EQ(record[kSpoolLengthWordSize], PageByte(page));
    EXPECT_EQ(record[kSpoolLengthWordSize + fill - 1], PageByte(page));
  }
  DestroyJob(job_);
  job_ = nullptr;
  EXPECT_NE(access(name.c_str(), F_OK), 0) << "the spool file outlived its job";
}

TEST_F(SpoolTest, FetchesInsideTheWindowNeverTouchTheFile) {
  SetLimit(0);
  Fill(9);
  const int32_t first = job_->windowFirstPage;
  const FileHandle file = job_->spoolFile;
  job_->spoolFile = kNoFile;  // any file access would now fail
  for (int32_t page = first; page < first + job_->nextSlot; ++page) ExpectPage(page);
  job_->spoolFile = file;
}

TEST_F(SpoolTest, WindowReloadsServeEveryPageAndStopAtTheLast) {
  SetLimit(0);
  const int32_t pages = 10;
  Fill(pages);
  for (int32_t page : {0, 5, 1, 9, 8, 3, 7, 2, 6, 4}) ExpectPage(page);
  // A window starting at page 8 holds pages 8 and 9 only: nothing past the end.
  ExpectPage(8);
  EXPECT_EQ(job_->windowFirstPage, 8);
  EXPECT_EQ(job_->nextSlot, 2);
  int32_t fill = 0;
  EXPECT_EQ(SpoolFetchPage(job_, pages, &fill), nullptr);
  ExpectPage(9);
}

// Enough pages that the index of record offsets grows several times.
TEST_F(SpoolTest, LongSpoolServesEveryPageInAnyOrder) {
  SetLimit(0);
  const int32_t pages = 300;
  Fill(pages);
  ASSERT_EQ(FileSize(SpoolPath(job_).c_str()), RecordBytes(pages));
  for (int32_t step = 0; step < pages; ++step) ExpectPage((step * 97) % pages);
}

TEST_F(SpoolTest, PageIndexesOutsideTheSpoolAreRefused) {
  SetLimit(0);
  Fill(7);
  int32_t fill = 0;
  EXPECT_EQ(SpoolFetchPage(job_, -1, &fill), nullptr);
  EXPECT_EQ(SpoolFetchPage(job_, 7, &fill), nullptr);
  EXPECT_EQ(SpoolFetchPage(job_, INT32_MAX, &fill), nullptr);
  // Shortening a page that is not in memory, or by more than it holds, changes nothing.
  ExpectPage(0);
  SpoolShortenPage(job_, 10, 6);
  SpoolShortenPage(job_, PageFill(0) + 1, 0);
  SpoolShortenPage(job_, -3, 0);
  ExpectPage(0);
  ExpectPage(6);
}

TEST_F(SpoolTest, MemoryModeRefusesPagesNeverHandedOut) {
  SetLimit(100 * kPage);
  ASSERT_TRUE(AddPage(job_));
  int32_t fill = 0;
  EXPECT_EQ(SpoolFetchPage(job_, 1, &fill), nullptr);
  EXPECT_EQ(SpoolFetchPage(job_, -1, &fill), nullptr);
  ASSERT_TRUE(Finish(job_));
}

TEST_F(SpoolTest, NoWindowReloadWhileThePassStillWrites) {
  SetLimit(0);
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(AddPage(job_));
  int32_t fill = 0;
  // Page 0 is in the file, but reloading now would overwrite pages not yet written.
  EXPECT_EQ(SpoolFetchPage(job_, 0, &fill), nullptr);
  const int32_t newest = job_->pageIndex - 1;
  ExpectPage(newest);
  ASSERT_TRUE(Finish(job_));
  ExpectPage(0);
}

// A record whose length word disagrees with where the next record starts:
// more than a page holds, or a few bytes off either way.
TEST_F(SpoolTest, DamagedRecordIsNeverServed) {
  for (const int32_t damaged : {0x10000, PageFill(1) - 1, PageFill(1) + 1, -1}) {
    FakeHost host;
    SetLimit(0);
    ExportJob *job = NewJob(host);
    std::swap(job, job_);
    Fill(8);
    {
      std::fstream file(SpoolPath(job_), std::ios::in | std::ios::out | std::ios::binary);
      uint8_t word[kSpoolLengthWordSize];
      sx_put_u32(word, static_cast<uint32_t>(damaged));
      file.seekp(RecordBytes(1));
      file.write(reinterpret_cast<const char *>(word), kSpoolLengthWordSize);
    }
    const int32_t lastWindowPage = job_->windowFirstPage;
    int32_t fill = 0;
    EXPECT_EQ(SpoolFetchPage(job_, 0, &fill), nullptr) << "length word " << damaged;
    // The reload stopped part-way: no slot claims a page any more, so the
    // pages of the old window come back from the file, each as itself.
    EXPECT_EQ(job_->nextSlot, 0);
    ExpectPage(lastWindowPage);
    ExpectPage(3);
    EXPECT_EQ(SpoolFetchPage(job_, 1, &fill), nullptr) << "length word " << damaged;
    std::swap(job, job_);
    DestroyJob(job);
    EXPECT_EQ(host.liveBlocks(), 0u);
  }
}

TEST_F(SpoolTest, WithoutATempNameTheSpoolStaysInMemoryAndFails) {
  SetLimit(0);
  host_.FailTempNames(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddPage(job_));
  EXPECT_FALSE(AddPage(job_));
  EXPECT_EQ(job_->spoolFileName, nullptr);
  job_->lastSlot = job_->nextSlot - 1;
}

// A name in a folder that does not exist: the open of the spool file fails.
int32_t NameInMissingFolder(sx_word *, const char *, char *buffer, int32_t size) {
  std::snprintf(buffer, static_cast<size_t>(size), "/nonexistent-sectex-folder/dsa1");
  return 1;
}

TEST_F(SpoolTest, FailedOpenCountsAsSpilledAndReleasesEverything) {
  SetLimit(0);
  host_.services()[SX_HOST_MAKE_TEMP_NAME] = reinterpret_cast<sx_word>(NameInMissingFolder);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddPage(job_));
  EXPECT_FALSE(AddPage(job_));
  ASSERT_NE(job_->spoolFileName, nullptr);
  EXPECT_EQ(job_->spoolFile, kNoFile);
  EXPECT_EQ(job_->lastSlot, 2);
  EXPECT_FALSE(AddPage(job_));
}

// Growing the page arrays fails between its two reallocations: the capacity
// stays where it was, and the next attempt succeeds.
TEST_F(SpoolTest, CapacityGrowsOnlyWhenBothArraysGrew) {
  SetLimit(100 * kPage);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(AddPage(job_));
  ASSERT_EQ(job_->pageCapacity, 10);
  host_.FailAllocation(host_.allocationAttempts() + 2);  // the second reallocation
  EXPECT_FALSE(AddPage(job_));
  EXPECT_EQ(job_->pageCapacity, 10);
  EXPECT_TRUE(AddPage(job_));
  EXPECT_EQ(job_->pageCapacity, 20);
  ExpectPage(10);
  ASSERT_TRUE(Finish(job_));
}

// Every allocation of a spilling spool fails in turn; each run ends cleanly.
TEST(SpoolSweepTest, AllocationFailuresLeaveNothingLive) {
  sx_word options[SX_OPTIONS_WORDS] = {};
  auto scenario = [&options](FakeHost &host) {
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    if (!job) return false;
    job->options = options;
    bool ok = true;
    for (int i = 0; i < 14 && ok; ++i) {
      int32_t *fill = nullptr;
      uint8_t *page = SpoolNewPage(job, &fill);
      ok = page != nullptr;
      if (ok) {
        std::memset(page, i, kPage);
        *fill = i;
        ++job->pageIndex;
      }
    }
    if (ok) {
      --job->pageIndex;
      ok = SpoolFlush(job) == 1;
      int32_t fill = 0;
      ok = ok && SpoolFetchPage(job, 0, &fill) != nullptr && fill == 0;
    } else if (!job->spoolFileName) {
      job->lastSlot = job->nextSlot - 1;
    }
    DestroyJob(job);
    return ok;
  };
  for (SweepMode mode : {SweepMode::Single, SweepMode::From}) {
    const SweepResult sweep = SweepAllocationFailures(scenario, mode);
    EXPECT_TRUE(sweep.clean()) << sweep.report;
  }
}

}  // namespace
}  // namespace sectex::test
