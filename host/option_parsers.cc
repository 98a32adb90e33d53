/*
 * Turns option text into sizes, heading-style rules and heading descriptors. The parsers share a
 * strict integer reader that refuses text left over after the number. ParseSize reports failure as
 * an empty result, while the two heading parsers return false with a message in error, and may by
 * then have changed their other output arguments.
 */
#include "host/option_parsers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace sectex::host {
namespace {

// The whole text must be the number: "12x", "+5", " 5" and an empty text fail, while "-5" passes.
std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The range is checked in 64 bits before the cast, so a larger number is refused instead of being
// cut to fit.
std::optional<int32_t> ParseInt32(std::string_view text) {
  auto value = ParseInteger(text);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

// "512K" is split into scale 1024 and the number 512, giving 524288. A suffix alone leaves an
// empty number, which fails.
std::optional<uint64_t> ParseSize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t scale = 1;
  switch (std::tolower(static_cast<unsigned char>(text.back()))) {
    case 'k':
      scale = 1024;
      break;
    case 'm':
      scale = 1024 * 1024;
      break;
    case 'g':
      scale = 1024 * 1024 * 1024;
      break;
    default:
      break;
  }
  if (scale != 1) text.remove_suffix(1);
  auto value = ParseInteger(text);
  // Dividing the limit by the scale tests for overflow without causing it; the product on the next
  // line then fits.
  if (!value || *value < 0 || static_cast<uint64_t>(*value) > UINT64_MAX / scale) return std::nullopt;
  return static_cast<uint64_t>(*value) * scale;
}

bool ParseHeadingStyle(std::string_view text, HeadingStyleRule &rule, std::string &error) {
  // The last equals sign separates the level, so a style name may contain others: "A=B=2" is style
  // "A=B" at level 2.
  const size_t equals = text.rfind('=');
  if (equals == std::string_view::npos || equals == 0) {
    error = "expected NAME=LEVEL or NAME=none, got \"" + std::string(text) + "\"";
    return false;
  }
  rule.name = std::string(text.substr(0, equals));
  const std::string_view value = text.substr(equals + 1);
  if (Lower(value) == "none") {
    rule.level = 0;
    return true;
  }
  auto level = ParseInteger(value);
  if (!level || *level < 1 || *level > 6) {
    error = "the level of \"" + rule.name + "\" must be 1 to 6 or none";
    return false;
  }
  rule.level = static_cast<int>(*level);
  return true;
}

bool ParseDescriptor(std::string_view text, int &level, HeadingDescriptor &descriptor, std::string &error) {
  const size_t colon = text.find(':');
  // Text without a colon takes the same error path as a level that is not a number.
  auto parsedLevel = colon == std::string_view::npos ? std::nullopt : ParseInteger(text.substr(0, colon));
  if (!parsedLevel || *parsedLevel < 1 || *parsedLevel > 6) {
    error = "expected LEVEL:key=value,... with a level of 1 to 6, got \"" + std::string(text) + "\"";
    return false;
  }
  level = static_cast<int>(*parsedLevel);
  std::string_view rest = text.substr(colon + 1);
  if (Lower(rest) == "none") {
    descriptor = HeadingDescriptor{};
    return true;
  }
  // Keys that are not given keep the open descriptor's values, and a repeated key takes its last
  // value.
  descriptor = OpenDescriptor();
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // A trailing comma ends the loop quietly, but an empty item between two commas is an unknown
    // key.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t equals = item.find('=');
    const std::string key = Lower(item.substr(0, equals));
    // A key alone counts as 1, so "bold" equals "bold=1"; number keys follow the same rule.
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view("1") : item.substr(equals + 1);
    // The value is read before the key is looked up, so an unknown key with a bad value gets the
    // message about the value.
    auto number = ParseInt32(value);
    if (!number) {
      error = "\"" + std::string(item) + "\": the value must be a number";
      return false;
    }
    const int32_t flag = *number != 0 ? 1 : 0;
    if (key == "min-chars")
      descriptor.minChars = *number;
    else if (key == "max-chars")
      descriptor.maxChars = *number;
    else if (key == "min-size")
      descriptor.minSize = *number;
    else if (key == "max-size")
      descriptor.maxSize = *number;
    else if (key == "style1")
      descriptor.styleId1 = *number;
    else if (key == "style2")
      descriptor.styleId2 = *number;
    else if (key == "bold")
      descriptor.needAttribute1 = flag;
    else if (key == "italic")
      descriptor.needAttribute2 = flag;
    else if (key == "underline")
      descriptor.needAttribute4 = flag;
    else if (key == "paragraph-flag")
      descriptor.needParagraphFlag = flag;
    else if (key == "no-special-chars")
      descriptor.noSpecialChars = flag;
    else {
      error = "unknown descriptor key \"" + key + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace sectex::host
