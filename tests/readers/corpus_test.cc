// Every document of the shared corpus reads to its end, notes and comments
// included, and documents with heading styles name them in their styles.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "sectex/tokens.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace docx_test {
namespace {

struct CorpusFile {
  std::string name;
  std::string features;
};

std::vector<CorpusFile> Manifest() {
  std::vector<CorpusFile> files;
  std::ifstream in(std::string(DOCX_CORPUS_DIR) + "/../MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::vector<std::string> columns;
    std::stringstream fields(line);
    std::string column;
    while (std::getline(fields, column, '\t')) columns.push_back(column);
    if (columns.size() > 8) files.push_back({columns[0], columns[8]});
  }
  return files;
}

bool IsHeadingName(std::string name) {
  for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "title" || std::regex_match(name, std::regex("heading [1-9]"));
}

TEST(DocxCorpus, EveryDocumentReadsToTheEnd) {
  if (!std::ifstream(std::string(DOCX_CORPUS_DIR) + "/../MANIFEST.tsv")) GTEST_SKIP() << "no shared corpus";
  const std::vector<CorpusFile> files = Manifest();
  ASSERT_GT(files.size(), 50u);
  int documentsWithHeadingStyles = 0;
  for (const CorpusFile &file : files) {
    SCOPED_TRACE(file.name);
    ReaderSession session;
    ASSERT_EQ(session.Begin(std::string(DOCX_CORPUS_DIR) + "/" + file.name), 0);
    const StreamResult main = session.ReadAll();
    ASSERT_EQ(main.error, 0);
    EXPECT_EQ(main.chunkProblem, "");
    const std::vector<std::string> lines = DumpLines(main.tokens);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "charset 65");

    bool headingStyleUsed = false;
    bool outlineLevelUsed = false;
    for (const std::string &line : lines) {
      outlineLevelUsed |= line.rfind("outline ", 0) == 0;
      ASSERT_EQ(line.rfind("error", 0), std::string::npos) << line;
      int number = 0;
      if (std::sscanf(line.c_str(), "style %d", &number) == 1 && number >= 1 &&
          static_cast<size_t>(number) <= session.styleNames.size() &&
          IsHeadingName(session.styleNames[static_cast<size_t>(number) - 1])) {
        headingStyleUsed = true;
      }
      int kind = -1, id = 0;
      if (std::sscanf(line.c_str(), "note0 %d", &id) == 1) kind = 0;
      if (std::sscanf(line.c_str(), "note1 %d", &id) == 1) kind = 1;
      if (std::sscanf(line.c_str(), "comment %d", &id) == 1) kind = 2;
      if (kind >= 0) {
        const StreamResult sub = session.ReadSubStream(kind, id);
        EXPECT_EQ(sub.error, 0) << line;
        EXPECT_EQ(sub.chunkProblem, "") << line;
        const std::vector<std::string> subLines = DumpLines(sub.tokens);
        ASSERT_FALSE(subLines.empty()) << line;
        EXPECT_EQ(subLines.front(), line);
      }
    }
    const bool headingFeature = ("," + file.features + ",").find(",heading,") != std::string::npos;
    bool headingStyleDefined = false;
    for (const std::string &name : session.styleNames) headingStyleDefined |= IsHeadingName(name);
    // The corpus counts styles with an outline level as heading styles too.
    if (headingFeature && headingStyleDefined) {
      EXPECT_TRUE(headingStyleUsed || outlineLevelUsed);
    }
    documentsWithHeadingStyles += headingStyleUsed ? 1 : 0;
  }
  EXPECT_GT(documentsWithHeadingStyles, 20);
}

}  // namespace
}  // namespace docx_test
