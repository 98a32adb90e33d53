/*
 * Follows a StagingDirectory from Create through writing under path() to Commit, using real
 * directories. Output is built in a separate directory and reaches the target only on Commit,
 * which creates the target or merges into it. Without a Commit, the end of the object's life
 * removes what was staged. Each test works in its own TempDir, so leftovers can be found by
 * looking at the directory.
 */
#include "host/staging.h"

#include <gtest/gtest.h>

#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

TEST(Staging, CommitCreatesTheTargetWithWhatWasStaged) {
  TempDir dir;
  const fs::path target = dir.path() / "new" / "out";
  std::string error;
  {
    host::StagingDirectory staging;
    ASSERT_TRUE(staging.Create(target, error)) << error;
    // The target does not exist yet, so staging happens beside it, in the parent "new", which was
    // missing as well until Create.
    EXPECT_EQ(staging.path().parent_path(), target.parent_path());
    WriteText(staging.path() / "index.html", "toc");
    fs::create_directory(staging.path() / "images");
    WriteText(staging.path() / "images" / "a.png", "png");
    ASSERT_TRUE(staging.Commit(error)) << error;
  }
  EXPECT_EQ(ReadText(target / "index.html"), "toc");
  EXPECT_EQ(ReadText(target / "images" / "a.png"), "png");
  // The target is the only entry in its parent, so the staging directory has gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()), 1);
}

TEST(Staging, CommitIntoAnExistingFolderReplacesFilesAndMergesFolders) {
  TempDir dir;
  const fs::path target = dir.path();
  WriteText(target / "index.html", "old");
  WriteText(target / "keep.txt", "mine");
  fs::create_directory(target / "images");
  WriteText(target / "images" / "old.png", "old");
  std::string error;
  host::StagingDirectory staging;
  ASSERT_TRUE(staging.Create(target, error)) << error;
  // For an existing target the staging directory lies inside it, so it must not survive the merge.
  EXPECT_EQ(staging.path().parent_path(), target);
  WriteText(staging.path() / "index.html", "new");
  fs::create_directory(staging.path() / "images");
  WriteText(staging.path() / "images" / "new.png", "new");
  ASSERT_TRUE(staging.Commit(error)) << error;
  EXPECT_EQ(ReadText(target / "index.html"), "new");
  EXPECT_EQ(ReadText(target / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(target / "images" / "old.png"));
  EXPECT_TRUE(fs::exists(target / "images" / "new.png"));
  // Checked while the object is still alive, so this does not rely on its destructor.
  EXPECT_FALSE(fs::exists(staging.path()));
}

TEST(Staging, WithoutCommitNothingIsLeft) {
  TempDir dir;
  std::string error;
  {
    host::StagingDirectory staging;
    ASSERT_TRUE(staging.Create(dir.path() / "out", error)) << error;
    WriteText(staging.path() / "half.html", "<p>half");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Staging, ATargetThatIsAFileIsRefused) {
  TempDir dir;
  WriteText(dir.path() / "file", "x");
  std::string error;
  host::StagingDirectory staging;
  EXPECT_FALSE(staging.Create(dir.path() / "file", error));
  // Here the file stands where the target's parent directory would have to be.
  EXPECT_FALSE(staging.Create(dir.path() / "file" / "out", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sectex::test
