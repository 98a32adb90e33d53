#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "host/service_entries.h"
#include "run_cli.h"
#include "service_table.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Points TMPDIR at a directory for the length of a test.
class TmpDirScope {
 public:
  explicit TmpDirScope(const std::string &dir) {
    if (const char *old = std::getenv("TMPDIR")) saved_ = old, had_ = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirScope() { had_ ? setenv("TMPDIR", saved_.c_str(), 1) : unsetenv("TMPDIR"); }

 private:
  std::string saved_;
  bool had_ = false;
};

// The process's open files that lie in dir.
size_t OpenFilesIn(const fs::path &dir) {
  size_t count = 0;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(dir.string() + "/", 0) == 0) ++count;
  }
  return count;
}

// The spool file never has a name, so that no crash can leave it behind:
// it is open in TMPDIR, reached through /proc/self/fd, and the module's own
// descriptor keeps it once the host has let go of its one.
TEST(MakeTempName, MakesAPrivateFileWithoutANameInTmpdir) {
  TempDir dir;
  TmpDirScope scope(dir.path().string());
  host::HostServices services({});
  auto make = Entry<SxMakeTempNameFn>(services, SX_HOST_MAKE_TEMP_NAME);
  char first[260], second[260];
  ASSERT_EQ(make(services.table(), "dsa", first, sizeof(first)), 1);
  ASSERT_EQ(make(services.table(), "dsa", second, sizeof(second)), 1);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), "/proc/self/fd");
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(OpenFilesIn(dir.path()), 2u);
  struct stat info {};
  ASSERT_EQ(stat(first, &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_nlink, 0u);

  // As the module opens its spool: by the name, for reading and writing.
  const int fd = open(first, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  services.CloseUnnamedFiles();
  EXPECT_EQ(OpenFilesIn(dir.path()), 1u);
  EXPECT_EQ(pwrite(fd, "page", 4, 0), 4);
  char back[4] = {};
  EXPECT_EQ(pread(fd, back, 4, 0), 4);
  EXPECT_EQ(std::string(back, 4), "page");
  close(fd);
  EXPECT_EQ(OpenFilesIn(dir.path()), 0u);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Where a file cannot be made without a name, it is made with a name that
// starts with the prefix.
TEST(MakeTempName, ANamedFileIsPrivateAndStartsWithThePrefix) {
  TempDir dir;
  TmpDirScope scope(dir.path().string());
  char first[260], second[260];
  ASSERT_TRUE(host::MakeNamedTempFile("dsa", first, sizeof(first)));
  ASSERT_TRUE(host::MakeNamedTempFile("dsa", second, sizeof(second)));
  EXPECT_STRNE(first, second);
  const fs::path path(first);
  EXPECT_EQ(path.parent_path(), dir.path());
  EXPECT_EQ(path.filename().string().rfind("dsa", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(first, &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);
}

TEST(MakeTempName, APrefixCannotLeaveTheDirectory) {
  TempDir dir;
  TmpDirScope scope(dir.path().string());
  for (const char *prefix : {"../../etc/evil", "/tmp/x", "", ".hidden"}) {
    char name[260];
    ASSERT_TRUE(host::MakeNamedTempFile(prefix, name, sizeof(name))) << prefix;
    EXPECT_EQ(fs::path(name).parent_path(), dir.path()) << prefix;
    EXPECT_NE(fs::path(name).filename().string()[0], '.') << prefix;
  }
  host::HostServices services({});
  EXPECT_EQ(Entry<SxMakeTempNameFn>(services, SX_HOST_MAKE_TEMP_NAME)(services.table(), nullptr, nullptr, 0),
            0);
}

TEST(MakeTempName, ASmallBufferFailsAndLeavesNoFile) {
  TempDir dir;
  TmpDirScope scope(dir.path().string());
  host::HostServices services({});
  char name[8];
  EXPECT_EQ(
      Entry<SxMakeTempNameFn>(services, SX_HOST_MAKE_TEMP_NAME)(services.table(), "dsa", name, sizeof(name)),
      0);
  EXPECT_FALSE(host::MakeNamedTempFile("dsa", name, sizeof(name)));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(OpenFilesIn(dir.path()), 0u);
}

}  // namespace
}  // namespace sectex::test
