// Markdown is UTF-8 in practice; other files are converted once, whole,
// before the parser (which reads UTF-8) sees them.
#include "readers/md/text_encoding.h"

#include <algorithm>
#include <string_view>

#include "readers/common/reader_error.h"
#include "readers/common/text_charset.h"

namespace md {
namespace {

// The detector reads this much of a file that is not UTF-8.
constexpr size_t kDetectionSample = 1 << 20;
// What a file is taken for when the detector cannot tell.
constexpr char kFallbackCharset[] = "windows-1252";

std::string Converted(std::string_view bytes, const std::string &charset) {
  kit::Utf8Converter converter(charset);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  converter.Convert(bytes, true, out);
  return out;
}

}  // namespace

std::string TextAsUtf8(std::string bytes, const std::string &forcedCharset) {
  if (!forcedCharset.empty()) {
    const std::string name = kit::NormalizeCharsetName(forcedCharset);
    if (name.empty()) throw kit::ReaderError(SX_RERR_CHARSET);
    std::string_view text = bytes;
    // A byte order mark of the charset named is not text.
    const auto mark = kit::FindByteOrderMark(text);
    if (mark && mark->charset == name) text.remove_prefix(mark->length);
    return Converted(text, name);
  }
  if (const auto mark = kit::FindByteOrderMark(bytes)) {
    if (mark->charset == "UTF-8") {
      bytes.erase(0, mark->length);
      return kit::IsUtf8(bytes, false) ? std::move(bytes) : Converted(bytes, "UTF-8");
    }
    return Converted(std::string_view(bytes).substr(mark->length), mark->charset);
  }
  if (kit::IsUtf8(bytes, false)) return bytes;
  std::string detected =
      kit::DetectCharset(std::string_view(bytes).substr(0, std::min(bytes.size(), kDetectionSample)));
  // The sample is not UTF-8, whatever the detector thinks of its start.
  if (detected.empty() || detected == "UTF-8") detected = kFallbackCharset;
  return Converted(bytes, detected);
}

}  // namespace md
