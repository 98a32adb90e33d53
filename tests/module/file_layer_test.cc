/*
 * Exercises the file layer on real files: mode strings become open flags, FileRead and FileWrite
 * count whole items, and the Sys calls count bytes or return -1 with errno set. Each test works in
 * a fresh temporary directory that is removed afterwards. Reads and writes through a handle share
 * one position, so the tests seek back before they read what they wrote. Contents checks the
 * result through a separate stream.
 */
#include "module/platform/file_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "module/platform/file_system.h"

namespace sectex {
namespace {

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/sectex-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string Path(const char *name) const { return dir_ + "/" + name; }
  void Make(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Opens the file anew by its path. Some tests call this while their handle is still open, so
  // written bytes must have reached the file by then and not wait in a buffer for the close.
  std::string Contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
};

// The first letter picks the base flags, a plus changes the access bits wherever it stands after
// it, and b changes nothing. D adds 0x40, so w+b with 0x302 becomes 0x342. An unknown first letter
// gives 0 even with a plus, the same as r.
TEST_F(FileLayerTest, ModeStringsGiveTheFlagTable) {
  struct Case {
    const char *mode;
    int32_t flags;
  } cases[] = {
      {"a", 0x109}, {"a+", 0x10A}, {"ab+", 0x10A}, {"r", 0},        {"rb", 0},
      {"r+", 0x2},  {"w", 0x301},  {"wb", 0x301},  {"w+b", 0x302},  {"wb+", 0x302},
      {"x", 0},     {"x+", 0},     {"", 0},        {"w+bD", 0x342}, {"rD", 0x40},
  };
  for (const Case &c : cases) EXPECT_EQ(FileModeFlags(c.mode), c.flags) << c.mode;
}

TEST_F(FileLayerTest, MissingFileOrFolderFailsWithEnoent) {
  // The second path lacks its folder as well, and must give the same error number as a missing
  // file.
  for (const std::string &path : {Path("missing"), Path("no-folder/missing")}) {
    errno = 0;
    EXPECT_EQ(FileOpen(path.c_str(), "r"), kNoFile) << path;
    EXPECT_EQ(errno, 2) << path;
  }
}

TEST_F(FileLayerTest, ExclusiveCreateOfAnExistingFileFailsWithEexist) {
  Make(Path("there"), "x");
  errno = 0;
  EXPECT_EQ(SysOpen(Path("there").c_str(), OPEN_CREAT | OPEN_EXCL | OPEN_RDWR), kNoFile);
  EXPECT_EQ(errno, 17);
}

// Writes a length word and a 16384-byte page, then reads them back. The results are item counts,
// not bytes: a full page counts as 1. The final size is 4 + 16384 = 16388.
TEST_F(FileLayerTest, SpoolRoundTripCountsWholeItems) {
  const std::string path = Path("spool");
  Make(path, "old contents that must go");
  FileHandle file = FileOpen(path.c_str(), "w+b");
  ASSERT_NE(file, kNoFile);
  const uint32_t length = 0x01020304;
  EXPECT_EQ(FileWrite(file, &length, 4, 1), 1u);
  const std::string page(16384, 'p');
  EXPECT_EQ(FileWrite(file, page.data(), 16384, 1), 1u);
  ASSERT_EQ(FileSeek(file, 0, 0), 0);
  uint32_t back = 0;
  EXPECT_EQ(FileRead(file, &back, 4, 1), 1u);
  EXPECT_EQ(back, length);
  std::string read(16384, '\0');
  EXPECT_EQ(FileRead(file, read.data(), 16384, 1), 1u);
  EXPECT_EQ(read, page);
  EXPECT_EQ(FileRead(file, &back, 4, 1), 0u);  // end of file
  // Three bytes left of a four-byte item: no whole item.
  ASSERT_EQ(FileSeek(file, -3, 2), 0);
  EXPECT_EQ(FileRead(file, &back, 4, 1), 0u);
  // An item size of zero gives 0 items and must not lead to a division by zero.
  EXPECT_EQ(FileRead(file, &back, 0, 1), 0u);
  FileClose(file);
  EXPECT_EQ(Contents(path).size(), 16388u);
}

TEST_F(FileLayerTest, SpansGoAndComeInOrderPastTheVectorLimit) {
  const std::string path = Path("spans");
  FileHandle file = FileOpen(path.c_str(), "w+b");
  ASSERT_NE(file, kNoFile);
  // 600 spans (more than one call takes), empty ones among them.
  std::vector<std::string> pieces;
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    // Every seventh piece, from index 3 on, is empty; the others are 1 to 50 bytes long. Changing
    // letters make a swapped or skipped span show up in the comparison.
    pieces.push_back(i % 7 == 3 ? std::string() : std::string(static_cast<size_t>(1 + i % 50), 'a' + i % 26));
    expected += pieces.back();
  }
  std::vector<FileSpan> spans;
  // A span holds a bare pointer into its string, so the list of pieces is complete before the
  // first span is taken. Adding a piece later could move the strings and leave the pointers
  // dangling.
  for (std::string &piece : pieces) spans.push_back({piece.data(), static_cast<uint32_t>(piece.size())});
  EXPECT_EQ(SysWriteSpans(file, spans.data(), static_cast<uint32_t>(spans.size())),
            static_cast<int64_t>(expected.size()));
  EXPECT_EQ(Contents(path), expected);

  ASSERT_EQ(FileSeek(file, 0, 0), 0);
  std::vector<std::string> back;
  // The target strings get their final sizes first, because the read fills existing storage and
  // cannot grow them.
  for (const std::string &piece : pieces) back.emplace_back(piece.size(), '\0');
  std::vector<FileSpan> into;
  for (std::string &piece : back) into.push_back({piece.data(), static_cast<uint32_t>(piece.size())});
  EXPECT_EQ(SysReadSpans(file, into.data(), static_cast<uint32_t>(into.size())),
            static_cast<int64_t>(expected.size()));
  EXPECT_EQ(back, pieces);

  // Past the end: the bytes that were there, then nothing.
  ASSERT_EQ(FileSeek(file, -5, 2), 0);
  char first[3], second[4];
  // Five bytes are left for seven bytes of room: three fill the first span and two go into the
  // second. The next call starts at the end of the file and returns 0, not an error.
  const FileSpan tail[] = {{first, 3}, {second, 4}};
  EXPECT_EQ(SysReadSpans(file, tail, 2), 5);
  EXPECT_EQ(SysReadSpans(file, tail, 2), 0);
  FileClose(file);
}

TEST_F(FileLayerTest, ReadOnlyOpensRefuseWrites) {
  Make(Path("ro"), "abcd");
  // The unknown letter q opens for reading only, despite its plus, so both modes must refuse the
  // write and still read the file.
  for (const char *mode : {"r", "q+"}) {
    FileHandle file = FileOpen(Path("ro").c_str(), mode);
    ASSERT_NE(file, kNoFile) << mode;
    const uint32_t word = 7;
    errno = 0;
    EXPECT_EQ(FileWrite(file, &word, 4, 1), 0u) << mode;
    EXPECT_EQ(errno, EBADF) << mode;
    char bytes[4];
    EXPECT_EQ(FileRead(file, bytes, 4, 1), 1u) << mode;
    FileClose(file);
  }
  EXPECT_EQ(Contents(Path("ro")), "abcd");
}

TEST_F(FileLayerTest, AppendModeDoesNotAppendByItself) {
  Make(Path("log"), "abcdef");
  FileHandle file = FileOpen(Path("log").c_str(), "a");
  ASSERT_NE(file, kNoFile);
  // The position starts at 0 and nothing moves it to the end, so XY replaces ab. A caller that
  // wants to append has to seek to the end first. With an item size of 1, the result 2 is also the
  // number of bytes.
  EXPECT_EQ(FileWrite(file, "XY", 1, 2), 2u);
  FileClose(file);
  EXPECT_EQ(Contents(Path("log")), "XYcdef");
}

// The spool file of a long document passes 2^31 bytes.
TEST_F(FileLayerTest, PositionsBeyondTwoGigabytesWork) {
  const std::string path = Path("big");
  FileHandle file = FileOpen(path.c_str(), "w+b");
  ASSERT_NE(file, kNoFile);
  // Just past 2^32: an offset cut to 32 bits would become 12, and the position check below would
  // show it. Seeking there writes nothing, and the skipped range reads as zeros once the word is
  // written.
  const int64_t far = (int64_t{1} << 32) + 12;
  ASSERT_EQ(FileSeek(file, far, 0), 0);
  EXPECT_EQ(SysSeek(file, 0, 1), far);
  const uint32_t word = 0xCAFEF00D;
  ASSERT_EQ(FileWrite(file, &word, 4, 1), 1u);
  ASSERT_EQ(FileSeek(file, far, 0), 0);
  uint32_t back = 0;
  EXPECT_EQ(FileRead(file, &back, 4, 1), 1u);
  EXPECT_EQ(back, word);
  // The end lies right behind the four bytes written, so a seek to it also measures the file's
  // size.
  EXPECT_EQ(SysSeek(file, 0, 2), far + 4);
  FileClose(file);
}

TEST_F(FileLayerTest, BadHandlesAndOriginsSetErrno) {
  errno = 0;
  EXPECT_EQ(SysClose(987654), -1);
  EXPECT_EQ(errno, EBADF);
  errno = 0;
  EXPECT_EQ(SysRead(987654, nullptr, 0), 0);  // nothing asked, nothing read
  char byte;
  EXPECT_EQ(SysRead(987654, &byte, 1), -1);
  EXPECT_EQ(errno, EBADF);
  FileHandle file = FileOpen(Path("seek").c_str(), "w+");
  ASSERT_NE(file, kNoFile);
  errno = 0;
  // Origins are 0 for the start, 1 for the current position and 2 for the end. On Linux, lseek
  // itself knows 3 as a search for data, so the layer has to turn it down before the system call
  // to give EINVAL.
  EXPECT_EQ(FileSeek(file, 0, 3), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(FileSeek(file, -1, 0), -1);
  EXPECT_EQ(errno, EINVAL);
  FileClose(file);
}

TEST_F(FileLayerTest, TemporaryFilesVanish) {
  const std::string path = Path("temp");
  FileHandle file = SysOpen(path.c_str(), OPEN_CREAT | OPEN_RDWR | OPEN_TEMPORARY);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(SysWrite(file, "abc", 3), 3);
  // The name is already gone while the handle is open and has taken a write; the data lives on
  // until the close.
  EXPECT_FALSE(FileExists(path.c_str()));
  EXPECT_EQ(SysClose(file), 0);
}

TEST_F(FileLayerTest, RemoveFileForcedRemovesReadOnlyFiles) {
  const std::string path = Path("locked");
  Make(path, "x");
  // Mode 0400 takes away the owner's right to write, which must not stop the removal.
  ASSERT_EQ(chmod(path.c_str(), 0400), 0);
  EXPECT_TRUE(FileExists(path.c_str()));
  RemoveFileForced(path.c_str());
  EXPECT_FALSE(FileExists(path.c_str()));
  RemoveFileForced(path.c_str());  // already gone: nothing happens
  // Null is accepted by both functions: nothing is removed, and no file is reported.
  RemoveFileForced(nullptr);
  EXPECT_FALSE(FileExists(nullptr));
}

}  // namespace
}  // namespace sectex
