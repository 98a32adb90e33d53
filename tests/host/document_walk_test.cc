#include "host/document_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Every item of a walk: input -> output, both relative to root; a folder
// that cannot be read maps to its error.
std::map<std::string, std::string> Walked(const std::vector<fs::path> &arguments, const fs::path &root,
                                          const fs::path &out) {
  std::map<std::string, std::string> items;
  host::DocumentWalk walk(arguments, out);
  while (auto item = walk.Next()) {
    const std::string input = fs::relative(item->input, root).string();
    EXPECT_FALSE(items.count(input)) << input << " walked twice";
    items[input] = item->error.empty() ? fs::relative(item->output, root).string() : item->error;
  }
  return items;
}

class DocumentWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *name : {"in/report.docx", "in/report.docm", "in/report/y.docx", "in/a/b/x.docx",
                             "in/a/notes.txt", "in/.hidden.docx", "in/.git/z.docx", "in/failures.jsonl.docx",
                             "in/Upper.DOCX", "in/out/old/sections.json", "other/report.docx"}) {
      fs::create_directories((dir.path() / name).parent_path());
      WriteText(dir.path() / name, "");
    }
  }
  TempDir dir;
};

TEST_F(DocumentWalkTest, AFolderAloneIsMirroredAndNoTwoDocumentsShareAFolder) {
  const auto items = Walked({dir.path() / "in"}, dir.path(), dir.path() / "in" / "out");
  const std::map<std::string, std::string> expected = {
      // A sibling folder "report" takes the stem, so the document keeps its whole name.
      {"in/report.docx", "in/out/report.docx"},
      {"in/report.docm", "in/out/report.docm"},
      {"in/report/y.docx", "in/out/report/y"},
      {"in/a/b/x.docx", "in/out/a/b/x"},
      // Found files go to the batch, which skips those that no reader takes.
      {"in/a/notes.txt", "in/out/a/notes.txt"},
      // The failure report's name is taken at the top.
      {"in/failures.jsonl.docx", "in/out/failures.jsonl.docx"},
      {"in/Upper.DOCX", "in/out/Upper.DOCX"},
  };
  // Hidden names and the output folder inside the input are not walked.
  EXPECT_EQ(items, expected);
}

TEST_F(DocumentWalkTest, SeveralArgumentsEachGetAFolderOfTheirOwn) {
  const fs::path in = dir.path() / "in";
  const auto items =
      Walked({in / "a", in / "report.docx", dir.path() / "other" / "report.docx", in / "report"}, dir.path(),
             dir.path() / "out");
  const std::map<std::string, std::string> expected = {
      {"in/a/b/x.docx", "out/a/b/x"},         {"in/a/notes.txt", "out/a/notes.txt"},
      {"in/report.docx", "out/report"},       {"other/report.docx", "out/report-2"},
      {"in/report/y.docx", "out/report-3/y"},
  };
  EXPECT_EQ(items, expected);
  EXPECT_TRUE(host::DocumentWalk::IsBatch({in / "a"}));
  EXPECT_FALSE(host::DocumentWalk::IsBatch({in / "report.docx"}));
  EXPECT_TRUE(host::DocumentWalk::IsBatch({in / "report.docx", in / "report.docm"}));
}

TEST_F(DocumentWalkTest, AFolderThatCannotBeReadIsAnItemWithItsError) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const fs::path locked = dir.path() / "in" / "a";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const auto items = Walked({dir.path() / "in"}, dir.path(), dir.path() / "out");
  chmod(locked.c_str(), 0755);
  ASSERT_TRUE(items.count("in/a"));
  EXPECT_NE(items.at("in/a").find("cannot read the folder"), std::string::npos) << items.at("in/a");
  EXPECT_TRUE(items.count("in/report/y.docx")) << "the walk goes on past it";
}

}  // namespace
}  // namespace sectex::test
