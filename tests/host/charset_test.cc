/*
 * The charset services of the table are checked against iconv as an independent reference: both
 * encode the same UTF-8 samples, and the results, character counts and lead bytes must agree. The
 * target charset is not an argument of a conversion but a word in the table, so it has to be set
 * before each call and stays set for later calls on the same services. The remaining tests pin
 * down what iconv does not decide: replacement characters, destinations that are too small,
 * conversion in place, charset names and detection.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

#include "host/charsets.h"
#include "service_table.h"

namespace sectex::test {
namespace {

// iconv's own conversion, for text that the target can hold whole.
std::string IconvConvert(const char *to, const char *from, const std::string &text) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  // Four bytes for each input byte cover the widest growth used here, one ASCII byte becoming a
  // UTF-32 unit, and the 16 leave some slack.
  std::string out(text.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(text.data());
  char *outPointer = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  const size_t result = iconv(cd, &in, &inLeft, &outPointer, &outLeft);
  EXPECT_NE(result, static_cast<size_t>(-1));
  iconv_close(cd);
  // iconv counts outLeft down as it writes, so the difference is the number of bytes produced.
  out.resize(out.size() - outLeft);
  return out;
}

// Converts with the table's ConvertText from one charset into another, in
// two calls as the module makes them: the length, then the text.
bool ConvertText(host::HostServices &services, uint32_t from, uint32_t to, const std::string &text,
                 std::string &out) {
  services.table()[SX_HOST_TARGET_CHARSET] = to;
  auto convert = Entry<SxConvertTextFn>(services, SX_HOST_CONVERT_TEXT);
  SxText source{const_cast<char *>(text.data()), text.size()};
  // A null destination asks for the length only. The first call stores it in destination.length,
  // which then serves as the capacity for the second call.
  SxText destination{nullptr, 0};
  if (!convert(services.table(), from, &source, &destination, '?')) return false;
  out.assign(destination.length, '\0');
  destination.text = out.data();
  if (!convert(services.table(), from, &source, &destination, '?')) return false;
  // The second call stores the length it really wrote, so the result is trimmed to that.
  out.resize(destination.length);
  return true;
}

// The text must fit its charset completely: IconvConvert fails the test on a character that the
// target lacks, and the round trip has to restore the text exactly.
struct Sample {
  uint32_t charset;
  const char *utf8;  // text that the charset holds whole
};

// U+1F600 lies beyond the 16-bit range, so in UTF-16 it takes a surrogate pair and tests more than
// the one-unit characters do.
const Sample kSamples[] = {
    {28591, "Caf\u00e9 cr\u00e8me, \u00bd pr\u00eat"},
    {1252, "\u201cQuoted\u201d \u2013 \u20ac 5"},
    {1251, "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440"},
    {1253, "\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1"},
    {866, "\u0422\u0435\u0441\u0442 \u2591\u2592"},
    {20866, "\u0441\u043b\u043e\u0432\u043e"},
    {28605, "\u20ac \u0160\u017e"},
    {932, "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 ABC"},
    {936, "\u4e2d\u6587\u6587\u672c"},
    {949, "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8"},
    {950, "\u7e41\u9ad4\u4e2d\u6587"},
    {51932, "\u6f22\u5b57\u304b\u306a"},
    {54936, "\u4e2d\u6587 \U0001F600"},
    {SX_CHARSET_UTF16LE_OUT, "wide \u00e9 \U0001F600"},
    {SX_CHARSET_UTF16BE_OUT, "big \u00e9 \u4e2d"},
};

TEST(Charsets, ConversionsAgreeWithIconvBothWays) {
  host::HostServices services({});
  for (const Sample &sample : kSamples) {
    const host::Charset *charset = host::FindCharset(sample.charset);
    ASSERT_TRUE(charset) << sample.charset;
    const std::string expected = IconvConvert(charset->iconvName, "UTF-8", sample.utf8);
    std::string converted, back;
    ASSERT_TRUE(ConvertText(services, SX_CHARSET_UTF8, sample.charset, sample.utf8, converted))
        << sample.charset;
    EXPECT_EQ(converted, expected) << charset->label;
    // Feeds the converted bytes back, so the charset is tested as a source as well as a target.
    ASSERT_TRUE(ConvertText(services, sample.charset, SX_CHARSET_UTF8, converted, back)) << sample.charset;
    EXPECT_EQ(back, sample.utf8) << charset->label;
  }
}

TEST(Charsets, CountCharsAgreesWithIconvCodePoints) {
  host::HostServices services({});
  auto count = Entry<SxCountCharsFn>(services, SX_HOST_COUNT_CHARS);
  for (const Sample &sample : kSamples) {
    const host::Charset *charset = host::FindCharset(sample.charset);
    const std::string encoded = IconvConvert(charset->iconvName, "UTF-8", sample.utf8);
    // UTF-32LE names its byte order, so iconv writes no byte order mark, and each code point takes
    // four bytes. The sample "wide é" with U+1F600 gives 32 bytes, so 8 characters, though its
    // UTF-16 form has 18 bytes.
    const size_t codePoints = IconvConvert("UTF-32LE", "UTF-8", sample.utf8).size() / 4;
    EXPECT_EQ(count(services.table(), encoded.data(), static_cast<int32_t>(encoded.size()), sample.charset),
              static_cast<int32_t>(codePoints))
        << charset->label;
  }
}

TEST(Charsets, LeadBytesAreTheBytesIconvFindsIncomplete) {
  host::HostServices services({});
  auto isLead = Entry<SxIsLeadByteFn>(services, SX_HOST_IS_LEAD_BYTE);
  for (uint32_t number : {932u, 936u, 949u, 950u}) {
    const host::Charset *charset = host::FindCharset(number);
    iconv_t cd = iconv_open("UTF-32LE", charset->iconvName);
    int leads = 0;
    for (uint32_t byte = 0; byte < 256; ++byte) {
      char in[1] = {static_cast<char>(byte)};
      char out[16];
      char *inPointer = in, *outPointer = out;
      size_t inLeft = 1, outLeft = sizeof(out);
      // Returns the descriptor to its initial state, so that the byte before has no influence on
      // this one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // EINVAL means that the input ends inside a character, which is what a lone lead byte looks
      // like. A complete character succeeds and an invalid byte gives EILSEQ; errno counts only
      // after a failure, hence the order of the two tests.
      const bool incomplete =
          iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) && errno == EINVAL;
      EXPECT_EQ(isLead(services.table(), byte, number) != 0, incomplete)
          << charset->label << " byte " << byte;
      leads += incomplete;
    }
    iconv_close(cd);
    // Without a minimum, the loop would also pass if both sides found no lead bytes at all.
    EXPECT_GE(leads, 60) << charset->label;
  }
  EXPECT_EQ(isLead(services.table(), 0x81, 1252), 0);
  EXPECT_EQ(isLead(services.table(), 0x141, 932), 0);
}

TEST(Charsets, WhatTheTargetCannotHoldBecomesTheReplacement) {
  host::HostServices services({});
  std::string out;
  ASSERT_TRUE(ConvertText(services, SX_CHARSET_UTF8, 28591, "a\u4e2db\u20acc", out));
  // Each missing character gives one replacement, although it takes three bytes in UTF-8.
  EXPECT_EQ(out, "a?b?c");
  // Bytes that are not UTF-8 are replaced one by one, and the rest survives.
  ASSERT_TRUE(ConvertText(services, SX_CHARSET_UTF8, 28591, "x\xff\xfey\xc3", out));
  // 0xff and 0xfe give one replacement each, and so does the final 0xc3, a lead byte whose
  // continuation never comes.
  EXPECT_EQ(out, "x??y?");
  // A lone surrogate in 16-bit text.
  ASSERT_TRUE(ConvertText(services, SX_CHARSET_UTF16LE, SX_CHARSET_UTF8,
                          std::string("a\0\x00\xd8"
                                      "b\0",
                                      6),
                          out));
  // The length of 6 is passed explicitly because the text contains zero bytes. The unit 0xD800 is
  // followed by an ordinary letter, so it alone is replaced and the letter is kept.
  EXPECT_EQ(out, "a?b");
}

TEST(Charsets, DestinationTooSmallFailsAndNarrowSourceNeedsNoConversion) {
  host::HostServices services({});
  services.table()[SX_HOST_TARGET_CHARSET] = SX_CHARSET_UTF16LE_OUT;
  auto convert = Entry<SxConvertTextFn>(services, SX_HOST_CONVERT_TEXT);
  char text[] = "abc";
  // Three letters need 6 bytes in UTF-16, so 4 are too few, and the call must fail rather than cut
  // the text short.
  char small[4];
  SxText source{text, 3}, destination{small, sizeof(small)};
  EXPECT_EQ(convert(services.table(), SX_CHARSET_UTF8, &source, &destination, '?'), 0);
  // 0 and 95 name the host's charset: the text is already in the target.
  std::string out;
  ASSERT_TRUE(ConvertText(services, SX_CHARSET_HOST, 1251, "\xcf\xf0", out));
  EXPECT_EQ(out, "\xcf\xf0");
  EXPECT_FALSE(ConvertText(services, 4242, SX_CHARSET_UTF8, "x", out));
}

TEST(Charsets, ConvertWideReadsEitherByteOrderAndRewritesInPlace) {
  host::HostServices services({});
  auto wide = Entry<SxConvertWideFn>(services, SX_HOST_CONVERT_WIDE);
  std::string little("H\0\xe9\0", 4), big("\0H\0\xe9", 4);
  char buffer[8];
  services.table()[SX_HOST_TARGET_CHARSET] = SX_CHARSET_UTF8;
  // The flag gives the byte order of the source: 0 for little endian, 1 for big endian.
  for (auto [text, flag] : {std::pair{little, 0}, std::pair{big, 1}}) {
    SxText source{text.data(), text.size()}, destination{buffer, sizeof(buffer)};
    ASSERT_TRUE(wide(services.table(), &source, &destination, '?', flag));
    EXPECT_EQ(std::string(buffer, destination.length), "H\u00e9");
  }
  services.table()[SX_HOST_TARGET_CHARSET] = SX_CHARSET_UTF16LE;
  // The same SxText is source and destination. Both forms take 4 bytes, so only the order within
  // each unit changes and the result equals the little-endian string.
  SxText inPlace{big.data(), big.size()};
  ASSERT_TRUE(wide(services.table(), &inPlace, &inPlace, '?', 1));
  EXPECT_EQ(big, little);
}

TEST(Charsets, NamesAndDetection) {
  EXPECT_EQ(host::CharsetByName("UTF-8"), SX_CHARSET_UTF8);
  EXPECT_EQ(host::CharsetByName("utf8"), SX_CHARSET_UTF8);
  EXPECT_EQ(host::CharsetByName("Windows-1252"), 1252u);
  EXPECT_EQ(host::CharsetByName("cp1252"), 1252u);
  EXPECT_EQ(host::CharsetByName("latin1"), 28591u);
  EXPECT_EQ(host::CharsetByName("Shift_JIS"), 932u);
  EXPECT_EQ(host::CharsetByName("utf-16le"), static_cast<uint32_t>(SX_CHARSET_UTF16LE_OUT));
  EXPECT_EQ(host::CharsetByName("1251"), 1251u);
  EXPECT_EQ(host::CharsetByName("klingon"), std::nullopt);
  // A number is accepted as a name only if it belongs to a known charset.
  EXPECT_EQ(host::CharsetByName("4242"), std::nullopt);
  for (const host::Charset &charset : host::AllCharsets()) {
    iconv_t cd = iconv_open(charset.iconvName, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset.iconvName;
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  host::HostServices services({});
  // Cleared first, so that the value checked below comes from the detection. Which charset is
  // found may depend on the environment, so it only has to be one that FindCharset knows.
  services.table()[SX_HOST_TARGET_CHARSET] = 0;
  Entry<SxDetectCharsetFn>(services, SX_HOST_DETECT_CHARSET)(services.table(), 0);
  EXPECT_TRUE(host::FindCharset(static_cast<uint32_t>(services.table()[SX_HOST_TARGET_CHARSET])));
}

}  // namespace
}  // namespace sectex::test
