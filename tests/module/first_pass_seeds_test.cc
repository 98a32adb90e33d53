// The fuzz target's seed corpus, replayed in every ordinary build: each seed
// runs through BeginJob and must leave nothing allocated or loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/first_pass_input.h"

namespace sectex::test {
namespace {

TEST(FirstPassSeedsTest, EverySeedRunsCleanly) {
  const std::filesystem::path corpus =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "corpus" / "first_pass";
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    sectex::fuzz::RunFirstPassInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
}

}  // namespace
}  // namespace sectex::test
