#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "run_cli.h"
#include "service_table.h"

namespace sectex::test {
namespace {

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

TEST(MakeTempName, CreatesAPrivateFileWithThePrefixInTmpdir) {
  TempDir dir;
  TmpDirScope scope(dir.path().string());
  host::HostServices services({});
  auto make = Entry<SxMakeTempNameFn>(services, SX_HOST_MAKE_TEMP_NAME);
  char first[260], second[260];
  ASSERT_EQ(make(services.table(), "dsa", first, sizeof(first)), 1);
  ASSERT_EQ(make(services.table(), "dsa", second, sizeof(second)), 1);
  EXPECT_STRNE(first, second);
  const std::filesystem::path path(first);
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
  host::HostServices services({});
  auto make = Entry<SxMakeTempNameFn>(services, SX_HOST_MAKE_TEMP_NAME);
  for (const char *prefix : {"../../etc/evil", "/tmp/x", "", ".hidden"}) {
    char name[260];
    ASSERT_EQ(make(services.table(), prefix, name, sizeof(name)), 1) << prefix;
    EXPECT_EQ(std::filesystem::path(name).parent_path(), dir.path()) << prefix;
    EXPECT_NE(std::filesystem::path(name).filename().string()[0], '.') << prefix;
  }
  EXPECT_EQ(make(services.table(), nullptr, nullptr, 0), 0);
}

TEST(MakeTempName, ASmallBufferFailsAndLeavesNoFile) {
  TempDir dir;
  TmpDirScope scope(dir.path().string());
  host::HostServices services({});
  char name[8];
  EXPECT_EQ(
      Entry<SxMakeTempNameFn>(services, SX_HOST_MAKE_TEMP_NAME)(services.table(), "dsa", name, sizeof(name)),
      0);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace sectex::test
