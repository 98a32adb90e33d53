// Date fields: the picture chosen by the token, the fixed date, the run
// rewritten inside the room, and the scanner stepping over the room.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>

#include "module/analysis/dispatch.h"
#include "tests/module/bare_job.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

class DateFieldsTest : public ::testing::Test {
 protected:
  int32_t Scan(const Tokens &tokens) {
    bytes_ = tokens.bytes();
    return ScanChunk(t.job, t.Chunk(bytes_), static_cast<uint32_t>(bytes_.size()));
  }
  // The embedded run of the date field at the chunk's start.
  std::string DateText() const {
    const uint8_t *token = t.chunk.data();
    EXPECT_EQ(token[DATE_RUN], TOKEN_TEXT_RUN);
    const uint32_t m = sx_get_u32(token + DATE_RUN_COUNT);
    EXPECT_EQ(sx_get_u32(token + DATE_RUN_LENGTH), 9 + m);
    return std::string(reinterpret_cast<const char *>(token + DATE_RUN_TEXT), m);
  }

  BareJob t;
  std::string bytes_;
};

TEST_F(DateFieldsTest, PicturesChosenByTheToken) {
  ASSERT_EQ(Scan(Tokens().FieldDate(2, "old text")), 1);
  char expected[16];
  const std::time_t now = std::time(nullptr);
  std::strftime(expected, sizeof expected, "%d-%m-%y", std::localtime(&now));
  EXPECT_EQ(DateText(), expected);

  ASSERT_EQ(Scan(Tokens().FieldDate(200)), 1);
  EXPECT_TRUE(std::regex_match(DateText(), std::regex(R"(\d{1,2}/\d{1,2}/\d\d)"))) << DateText();
  ASSERT_EQ(Scan(Tokens().FieldDate(3)), 1);
  EXPECT_TRUE(std::regex_match(DateText(), std::regex(R"([A-Za-z]+-\d\d)"))) << DateText();
}

TEST_F(DateFieldsTest, FixedDateWhateverThePicture) {
  t.options[SX_OPT_DATE_FLAGS] = SX_DATE_FIXED;
  for (uint8_t index : {0, 7, 8, 99}) {
    ASSERT_EQ(Scan(Tokens().FieldDate(index, "x")), 1);
    EXPECT_EQ(DateText(), "01/01/2000");
  }
}

TEST_F(DateFieldsTest, ScannerStepsOverTheRoomAndKeepsTheLength) {
  t.options[SX_OPT_DATE_FLAGS] = SX_DATE_FIXED;
  // The longest picture writes far past a one-byte delivered text.
  ASSERT_EQ(Scan(Tokens().FieldDate(7, "d").NotePair(0, 4, 5)), 1);
  EXPECT_EQ(sx_get_u32(t.chunk.data() + 1), 17u);
  ASSERT_NE(t.job->noteLists, nullptr);
  EXPECT_EQ(t.job->noteLists->count0, 1);
  EXPECT_EQ(t.job->tokenOffset, static_cast<int32_t>(bytes_.size()));
}

TEST_F(DateFieldsTest, LongestDateStaysInsideTheRoom) {
  ASSERT_EQ(Scan(Tokens().FieldDate(7).ParagraphEnd()), 1);
  const std::string text = DateText();
  EXPECT_LE(text.size(), 79u);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"([A-Za-z]+, [A-Za-z]+ \d{1,2}, \d{4})"))) << text;
  // The paragraph end behind the room is untouched.
  EXPECT_EQ(bytes_.substr(bytes_.size() - 5),
            t.ChunkBytes(static_cast<int32_t>(bytes_.size())).substr(bytes_.size() - 5));
}

TEST_F(DateFieldsTest, FieldsWithoutTheirRoomFail) {
  // Shorter than its embedded run's header.
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_FIELD, U8(FIELD_DATE) + U8(2) + std::string(8, '\0')).Filler(80)), 0);
  // The room cut by the chunk's end.
  const std::string whole = Tokens().FieldDate(2).bytes();
  const std::string cut = whole.substr(0, whole.size() - 1);
  EXPECT_EQ(ScanChunk(t.job, t.Chunk(cut), static_cast<uint32_t>(cut.size())), 0);
  EXPECT_EQ(t.ChunkBytes(static_cast<int32_t>(cut.size())), cut);
}

}  // namespace
}  // namespace sectex::test
