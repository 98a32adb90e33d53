// docxread.so exports its entry and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(DocxModule, ExportsOnlyTheReaderEntry) {
  const std::string command = std::string("nm -D --defined-only ") + DOCX_READER_MODULE;
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string symbols;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe)) {
    std::string entry(line);
    // The symbol's name is what follows the last blank of an nm line, newline included, so a
    // single export gives exactly the expected text and a second one makes it differ.
    const size_t space = entry.rfind(' ');
    symbols += entry.substr(space + 1);
  }
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(symbols, "sx_reader_interface\n");
}

}  // namespace
