// Every DOCX document of the test corpus (and of SECTEX_CORPUS's) reads to its end, notes and comments
// included, and documents with heading styles name them in their styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>

#include "sectex/tokens.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace docx_test {
namespace {

struct CorpusFile {
  std::string path;
  std::string features;
};

// The DOCX rows of the MANIFEST.tsv in a corpus root, by its column names; a
// name without a folder lies in docx/.
std::vector<CorpusFile> DocxFiles(const std::string &root) {
  std::vector<CorpusFile> files;
  std::ifstream in(root + "/MANIFEST.tsv");
  std::string line;
  std::vector<std::string> names;
  auto split = [](const std::string &text) {
    std::vector<std::string> columns;
    std::stringstream fields(text);
    std::string column;
    while (std::getline(fields, column, '\t')) columns.push_back(column);
    return columns;
  };
  if (!std::getline(in, line)) return files;
  names = split(line);
  const auto column = [&names](const std::string &name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const size_t fileColumn = column("file");
  const size_t featuresColumn = column("features");
  while (std::getline(in, line)) {
    const std::vector<std::string> columns = split(line);
    if (fileColumn >= columns.size() || featuresColumn >= columns.size()) continue;
    const std::string &file = columns[fileColumn];
    if (!file.ends_with(".docx")) continue;
    const std::string path = file.find('/') == std::string::npos ? root + "/docx/" + file : root + "/" + file;
    files.push_back({path, columns[featuresColumn]});
  }
  return files;
}

// The project's corpus, and the larger one that SECTEX_CORPUS names.
std::vector<std::string> CorpusRoots() {
  std::vector<std::string> roots = {SECTEX_TEST_CORPUS};
  const char *extra = std::getenv("SECTEX_CORPUS");
  if (extra && *extra)
    roots.push_back(extra);
  else
    std::cout << "SECTEX_CORPUS is not set: reading " << SECTEX_TEST_CORPUS << " only\n";
  return roots;
}

bool IsHeadingName(std::string name) {
  for (char &c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "title" || std::regex_match(name, std::regex("heading [1-9]"));
}

void ReadEveryDocument(const std::vector<CorpusFile> &files) {
  int documentsWithHeadingStyles = 0;
  for (const CorpusFile &file : files) {
    SCOPED_TRACE(file.path);
    ReaderSession session;
    ASSERT_EQ(session.Begin(file.path), 0);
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
  // A tenth or more of either corpus uses heading styles; fewer means the
  // reader lost style tokens.
  EXPECT_GT(documentsWithHeadingStyles, static_cast<int>(files.size()) / 10);
}

TEST(DocxCorpus, EveryDocumentReadsToTheEnd) {
  for (const std::string &root : CorpusRoots()) {
    SCOPED_TRACE(root);
    const std::vector<CorpusFile> files = DocxFiles(root);
    ASSERT_FALSE(files.empty()) << "no DOCX rows in " << root << "/MANIFEST.tsv";
    ReadEveryDocument(files);
  }
}

}  // namespace
}  // namespace docx_test
