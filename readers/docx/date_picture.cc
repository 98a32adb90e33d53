/*
 * Writes a stored date through a picture by first parsing it into a Moment and then walking the
 * picture from left to right. Each step of the walk consumes quoted text, an am/pm mark or a run
 * of one repeated character, and appends its result to the output. Nothing is kept between calls.
 * A date that fails to parse ends the call with an empty string before the picture is looked at.
 */
#include "readers/docx/date_picture.h"

#include <array>
#include <cstdio>
#include <optional>

namespace docx {
namespace {

struct Moment {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

constexpr std::array<const char *, 12> kMonths = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
constexpr std::array<const char *, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};

// Answers nothing when the text is too short or holds a non-digit, so a successful result also
// proves that the positions before it exist.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "YYYY-MM-DD", optionally followed by "THH:MM" and ":SS"; the zone is not applied.
std::optional<Moment> ParseW3cdtf(std::string_view text) {
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  // The three digit checks come first: a day read at offset 8 means at least 10 characters, which
  // makes text[4] and text[7] valid to read. A bare "2010-06" therefore fails here.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-' || *month < 1 || *month > 12 || *day < 1 ||
      *day > 31)
    return std::nullopt;
  Moment moment{*year, *month, *day};
  if (text.size() > 10 && text[10] == 'T') {
    const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
    // An hour or minute out of range leaves both at 0, and the date itself is still used.
    if (hour && minute && *hour < 24 && *minute < 60) moment.hour = *hour, moment.minute = *minute;
    const auto second = text.size() > 16 && text[16] == ':' ? Digits(text, 17, 2) : std::nullopt;
    if (second && *second < 60) moment.second = *second;
  }
  return moment;
}

int Weekday(const Moment &m) {  // 0 Sunday
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year. For 2010-06-16 the sum is 2010 + 502 - 20 + 5 + 3 + 16 = 2516, and 2516 % 7 = 3,
  // Wednesday.
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int y = m.month < 3 ? m.year - 1 : m.year;
  return (y + y / 4 - y / 100 + y / 400 + kOffsets[m.month - 1] + m.day) % 7;
}

std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value);
  while (text.size() < width) text.insert(text.begin(), '0');
  return text;
}

}  // namespace

std::string FormatDatePicture(std::string_view date, std::string_view picture) {
  const auto moment = ParseW3cdtf(date);
  if (!moment) return {};
  if (picture.empty()) picture = "M/d/yyyy";
  const Moment &m = *moment;
  std::string out;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {  // quoted literal text
      const size_t close = picture.find('\'', i + 1);
      // A quote that is never closed takes the rest of the picture as literal text.
      out.append(picture.substr(i + 1, (close == std::string_view::npos ? picture.size() : close) - i - 1));
      i = close == std::string_view::npos ? picture.size() : close + 1;
      continue;
    }
    // Tested before the runs are counted, or the "m" in "am/pm" would be written as minutes.
    if (picture.substr(i, 5) == "am/pm" || picture.substr(i, 5) == "AM/PM") {
      const bool upper = c == 'A';
      out += m.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    // The length of the run chooses the form: for June, "M" gives 6, "MM" 06, "MMM" Jun and "MMMM"
    // June.
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case 'd':
        out += run >= 4   ? kDays[Weekday(m)]
               : run == 3 ? std::string(kDays[Weekday(m)]).substr(0, 3)
                          : Padded(m.day, run);
        break;
      case 'M':
        out += run >= 4   ? kMonths[m.month - 1]
               : run == 3 ? std::string(kMonths[m.month - 1]).substr(0, 3)
                          : Padded(m.month, run);
        break;
      case 'y':
      case 'Y':
        out += run <= 2 ? Padded(m.year % 100, 2) : Padded(m.year, 4);
        break;
      case 'h':
        // The 12-hour clock has no hour 0: hours 0 and 12 both write 12, and 13 writes 1.
        out += Padded(m.hour % 12 == 0 ? 12 : m.hour % 12, run > 1 ? 2 : 1);
        break;
      case 'H':
        out += Padded(m.hour, run > 1 ? 2 : 1);
        break;
      case 'm':
        out += Padded(m.minute, run > 1 ? 2 : 1);
        break;
      case 's':
      case 'S':
        out += Padded(m.second, run > 1 ? 2 : 1);
        break;
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace docx
