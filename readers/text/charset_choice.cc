#include "readers/text/charset_choice.h"

#include <algorithm>
#include <optional>

#include "readers/common/text_charset.h"

namespace text {
namespace {

constexpr size_t kSampleBytes = 64 * 1024;
constexpr const char *kFallback = "WINDOWS-1252";

// The start of a UTF-8 sequence that the end of bytes cuts short, which the
// next piece completes; bytes.size() when none is cut.
size_t CutTailStart(std::string_view bytes) {
  const size_t lookBack = std::min<size_t>(bytes.size(), 3);
  for (size_t back = 1; back <= lookBack; ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if (c < 0x80) break;
    if (c >= 0xC0) {
      const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return length > back ? bytes.size() - back : bytes.size();
    }
  }
  return bytes.size();
}

bool HasNonAscii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The first piece (about kSampleBytes) that is not UTF-8, or nothing when
// all of the text is; sawNonAscii tells whether UTF-8 beyond ASCII came
// before it.
std::optional<std::string> FirstNonUtf8Piece(kit::ByteCursor &cursor, uint64_t from, bool &sawNonAscii) {
  cursor.Seek(from);
  std::string window;
  sawNonAscii = false;
  for (;;) {
    const std::string_view bytes = cursor.Next(kSampleBytes);
    const bool last = bytes.empty();
    window.append(bytes);
    const size_t checked = last ? window.size() : CutTailStart(window);
    const std::string_view whole(window.data(), checked);
    if (!kit::IsUtf8(whole, false)) return window;
    sawNonAscii = sawNonAscii || HasNonAscii(whole);
    if (last) return std::nullopt;
    window.erase(0, checked);
  }
}

std::string Head(kit::ByteCursor &cursor) {
  cursor.Seek(0);
  std::string head;
  while (head.size() < 4) {
    const std::string_view bytes = cursor.Next(kSampleBytes);
    if (bytes.empty()) break;
    head.append(bytes);
  }
  return head;
}

}  // namespace

CharsetChoice ChooseCharset(kit::ByteCursor &cursor, const std::string &named) {
  const std::optional<kit::ByteOrderMark> mark = kit::FindByteOrderMark(Head(cursor));
  CharsetChoice choice;
  if (!named.empty()) {
    choice.charset = kit::NormalizeCharsetName(named);
    if (choice.charset.empty()) choice.charset = named;  // an iconv name the label table lacks
    kit::Utf8Converter probe(choice.charset);            // throws for a charset no converter knows
    if (mark && kit::NormalizeCharsetName(mark->charset) == choice.charset) choice.textOffset = mark->length;
    return choice;
  }
  if (mark) return {mark->charset, mark->length};
  bool sawNonAscii = false;
  const std::optional<std::string> piece = FirstNonUtf8Piece(cursor, 0, sawNonAscii);
  if (!piece || sawNonAscii) return {"UTF-8", 0};  // well-formed, or UTF-8 with a few bad bytes
  choice.charset = kit::DetectCharset(*piece);
  if (choice.charset.empty() || choice.charset == "UTF-8") choice.charset = kFallback;
  return choice;
}

}  // namespace text
