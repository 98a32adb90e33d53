// Which first bytes read as plain text, the format of what no other reader claims.
#include "host/text_content.h"

#include <gtest/gtest.h>

#include <string>

namespace sectex::test {
namespace {

TEST(TextContent, TextUnlessBinaryBytesOrASignature) {
  struct Case {
    std::string head;
    bool text;
  };
  const Case cases[] = {
      {"", true},
      {"plain text\nwith lines\r\n", true},
      {"caf\xC3\xA9 and na\xEFve bytes of any charset\n", true},
      {"tabs\tform feeds\f and an escape \x1B[1m", true},
      {std::string("\xFF\xFEh\0i\0", 6), true},  // UTF-16 with its byte order mark
      {std::string("\xFE\xFF\0h\0i", 6), true},
      {std::string("text with a NUL\0 byte", 21), false},
      {"PK\3\4zip", false},
      {"%PDF-1.7", false},
      {"\x89PNG\r\n", false},
      {"GIF89a", false},
      {"\xFF\xD8\xFF\xE0", false},
      {"\x1F\x8B\x08", false},
      {"\x7F"
       "ELF",
       false},
      {"\xD0\xCF\x11\xE0", false},
      {std::string(100, 'a') + std::string(3, '\x01'), true},    // a few control characters
      {std::string(100, 'a') + std::string(10, '\x01'), false},  // too many for text
  };
  for (const Case &c : cases) {
    EXPECT_EQ(host::StartsLikeText(c.head), c.text) << testing::PrintToString(c.head);
  }
}

}  // namespace
}  // namespace sectex::test
