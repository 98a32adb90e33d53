// The output file's buffer: whatever the sizes of the writes, the file holds
// every byte in order, and the counts of bytes and characters are exact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/file_streams.h"
#include "host/utf8_count.h"

namespace sectex::host {
namespace {

namespace fs = std::filesystem;

uint64_t NaiveCharacters(const std::string &text) {
  uint64_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

TEST(OutputFile, KeepsEveryByteAndCountsCharactersWhateverTheWriteSizes) {
  const fs::path path = fs::temp_directory_path() / ("sectex-output-" + std::to_string(getpid()));
  fs::remove(path);
  // Sizes below, at and above the buffer, with text in the buffer before the large ones.
  const std::vector<size_t> sizes = {1, 7, 80, 65536, 3, 65535, 1, 200000, 65536, 65536, 9, 150000};
  const std::string pattern = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 <p>\n";
  std::string expected;
  OutputFile out;
  ASSERT_TRUE(out.Create(path));
  for (size_t size : sizes) {
    std::string piece;
    while (piece.size() < size) piece += pattern;
    piece.resize(size);  // may cut a character: its bytes still count as they are
    out.Write(piece);
    expected += piece;
  }
  EXPECT_EQ(out.bytes(), expected.size());
  EXPECT_EQ(out.characters(), NaiveCharacters(expected));
  ASSERT_TRUE(out.Finish());
  std::ifstream in(path, std::ios::binary);
  std::stringstream written;
  written << in.rdbuf();
  EXPECT_TRUE(written.str() == expected);
  fs::remove(path);
}

TEST(OutputFile, CountsCharactersAtEveryAlignment) {
  const std::string text =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xBF\xFF"
      "bcdefghij\xC2";
  for (size_t start = 0; start < text.size(); ++start) {
    for (size_t length = 0; start + length <= text.size(); ++length) {
      const std::string part = text.substr(start, length);
      EXPECT_EQ(CountUtf8Characters(part.data(), part.size()), NaiveCharacters(part))
          << start << "+" << length;
    }
  }
}

}  // namespace
}  // namespace sectex::host
