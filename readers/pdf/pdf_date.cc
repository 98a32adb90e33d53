/*
 * Reads a date from left to right and writes each part as it is found. The first missing part ends
 * the answer, so a short date gives a short result, not an error.
 */
#include "readers/pdf/pdf_date.h"

#include <cctype>

namespace pdf {
namespace {

bool Digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  // The length was checked first, so callers may ask about places past the end.
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

std::string IsoDate(std::string_view date) {
  if (date.substr(0, 2) == "D:") date.remove_prefix(2);
  if (!Digits(date, 0, 4)) return {};
  std::string iso(date.substr(0, 4));
  // Month, day, hour, minute, second, each two digits, each with its separator.
  static const char kSeparators[] = {'-', '-', 'T', ':', ':'};
  size_t at = 4;
  for (const char separator : kSeparators) {
    if (!Digits(date, at, 2)) return iso;
    iso += separator;
    iso.append(date.substr(at, 2));
    at += 2;
  }
  if (at < date.size() && date[at] == 'Z') return iso + "Z";
  if (at < date.size() && (date[at] == '+' || date[at] == '-') && Digits(date, at + 1, 2)) {
    iso += date[at];
    iso.append(date.substr(at + 1, 2));
    // The apostrophe is optional: "+01'30'" and "+0130" both give "+01:30", and a bare "+01" gives
    // "+01:00".
    const size_t minutes = date.size() > at + 3 && date[at + 3] == '\'' ? at + 4 : at + 3;
    iso += ':';
    iso.append(Digits(date, minutes, 2) ? date.substr(minutes, 2) : "00");
  }
  return iso;
}

}  // namespace pdf
