/*
 * Sorts an image's source into remote, beside the document, or refused, by its text alone and
 * without touching the file system. A local path is cut at its query or fragment, percent-decoded,
 * and then checked segment by segment.
 */
#include "readers/md/image_paths.h"

#include <strings.h>

#include "readers/common/limits.h"

namespace md {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is kept as it is. Decoding is a single pass: "%2E"
    // gives 2 * 16 + 14 = 46, a dot, while "%252E" gives "%2E".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// Both slash kinds separate segments, and only a segment that is exactly ".." is refused, so
// "a/..b" passes. A colon anywhere refuses drive letters and other URL schemes.
bool StaysBelow(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.find(':') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string_view segment =
        path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (segment == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

ImageTarget ClassifyImage(std::string_view source) {
  if (source.empty() || source.size() > kit::kMaxNameBytes) return {ImageTarget::kRefused, {}};
  if (StartsWithNoCase(source, "http://") || StartsWithNoCase(source, "https://"))
    return {ImageTarget::kRemote, {}};
  // "%2e%2E/" must not hide a "..": the path is judged decoded.
  std::string path = PercentDecoded(source.substr(0, source.find_first_of("?#")));
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  // Runs after the leading "./" are removed, so ".//x" is judged as "/x" and refused.
  if (!StaysBelow(path)) return {ImageTarget::kRefused, {}};
  return {ImageTarget::kBeside, path};
}

}  // namespace md
