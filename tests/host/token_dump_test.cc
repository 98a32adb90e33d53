/*
 * Builds token streams by hand, feeds them to a TokenPrinter and compares the listing, where each
 * line starts with the token's byte offset. Token and U32 encode the pieces, Sample joins them
 * into one stream, and Print feeds that in pieces of a chosen size. Finish comes after the last
 * Feed and tells whether the stream was whole and valid.
 */
#include "host/token_dump.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sectex/tokens.h"

namespace sectex::test {
namespace {

// The length field counts the 5 header bytes too: an empty payload gives 5, and the sample's text
// run, with 4 bytes of count and 5 of text, gives 14.
std::string Token(uint8_t code, const std::string &payload) {
  std::string token(5, '\0');
  token[0] = static_cast<char>(code);
  sx_put_u32(reinterpret_cast<uint8_t *>(token.data() + 1), static_cast<uint32_t>(5 + payload.size()));
  return token + payload;
}

std::string U32(uint32_t v) {
  std::string bytes(4, '\0');
  sx_put_u32(reinterpret_cast<uint8_t *>(bytes.data()), v);
  return bytes;
}

// The tokens start at offsets 0, 14, 27, 30 and 35. Fillers are single bytes without a length
// field, and the three in a row share one line of the listing.
std::string Sample() {
  return Token(TOKEN_TEXT_RUN, U32(5) + "Hi \"x") +
         Token(TOKEN_FONT_CHANGE, U32(3) + U32(static_cast<uint32_t>(-24))) +
         std::string(3, static_cast<char>(TOKEN_FILLER)) + Token(TOKEN_PARAGRAPH_END, "") +
         Token(TOKEN_FIELD, std::string(1, FIELD_NOTE1) + std::string(1, '\x01') + U32(7));
}

std::string Print(const std::string &bytes, size_t piece) {
  std::ostringstream out;
  host::TokenPrinter printer(out);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    printer.Feed(reinterpret_cast<const uint8_t *>(bytes.data() + at), std::min(piece, bytes.size() - at));
  }
  EXPECT_TRUE(printer.Finish());
  return out.str();
}

TEST(TokenDump, OneTokenALineWithItsFields) {
  EXPECT_EQ(Print(Sample(), 4096),
            "0 TextRun length=14 text=\"Hi \\\"x\"\n"
            "14 FontChange length=13 font=3 size=-24\n"
            "27 Filler length=1 count=3\n"
            "30 ParagraphEnd length=5\n"
            "35 Field length=11 subtype=0 kind=1 note=7\n");
}

// Pieces of one byte split every header and number, so the printer has to carry an unfinished
// token from one Feed to the next.
TEST(TokenDump, SplitInputGivesTheSameListing) {
  const std::string whole = Print(Sample(), 4096);
  for (size_t piece : {1u, 3u, 7u}) EXPECT_EQ(Print(Sample(), piece), whole) << piece;
}

TEST(TokenDump, DamagedStreamsAreReported) {
  std::ostringstream out;
  host::TokenPrinter printer(out);
  // The stray byte follows a whole 5-byte token, hence offset 5, and 0x55 is 85.
  const std::string bad = Token(TOKEN_PARAGRAPH_END, "") + std::string(1, '\x55');
  printer.Feed(reinterpret_cast<const uint8_t *>(bad.data()), bad.size());
  EXPECT_FALSE(printer.Finish());
  EXPECT_NE(out.str().find("5 invalid token: code 85"), std::string::npos) << out.str();

  std::ostringstream cut;
  host::TokenPrinter shortPrinter(cut);
  // Keeps 8 of the token's 11 bytes: the header is whole, but the payload stops short of the
  // length it states.
  const std::string truncated = Token(TOKEN_TEXT_RUN, U32(5) + "Hi").substr(0, 8);
  shortPrinter.Feed(reinterpret_cast<const uint8_t *>(truncated.data()), truncated.size());
  EXPECT_FALSE(shortPrinter.Finish());
  EXPECT_EQ(host::DescribeToken(reinterpret_cast<const uint8_t *>(truncated.data()), truncated.size()), "");
  EXPECT_STREQ(host::TokenName(TOKEN_OUTLINE), "Outline");
}

}  // namespace
}  // namespace sectex::test
