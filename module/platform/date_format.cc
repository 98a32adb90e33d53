// Date pictures: runs of d, M and y stand for the day, month and year; text
// in single quotes ('' for a quote) and every other character stand for
// themselves. Names come from the process locale's LC_TIME.
#include "module/platform/date_format.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>

namespace sectex {
namespace {

// Weekdays count from Sunday as 0, matching tm_wday and DAY_1. A value outside 0 to 6 gives an
// empty name, so the field vanishes instead of reading past the tables.
const char *DayName(int weekday, bool full) {
  static constexpr nl_item kFull[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static constexpr nl_item kShort[] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  if (weekday < 0 || weekday > 6) return "";
  return nl_langinfo(full ? kFull[weekday] : kShort[weekday]);
}

const char *MonthName(int month, bool full) {
  static constexpr nl_item kFull[] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                      MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item kShort[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                       ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  if (month < 0 || month > 11) return "";
  return nl_langinfo(full ? kFull[month] : kShort[month]);
}

// Appends into the caller's buffer, always leaving room for the terminator.
struct Output {
  char *buffer;
  size_t size;
  size_t length = 0;
  bool overflow = false;

  Output &operator+=(const char *text) {
    const size_t count = std::strlen(text);
    // The 1 is the terminator: with size 11, ten characters fit and an eleventh sets overflow. The
    // flag then refuses later pieces too, even shorter ones that would fit, so the text has no
    // gaps.
    if (overflow || length + count + 1 > size) {
      overflow = true;
      return *this;
    }
    std::memcpy(buffer + length, text, count);
    length += count;
    return *this;
  }
  Output &operator+=(char c) {
    const char text[2] = {c, '\0'};
    return *this += text;
  }
};

// The result points into the caller's array and lasts as long as that does. Digits is a minimum
// width: 5 gives "5" at width 1 and "05" at width 2, while 12 stays "12" at both.
const char *Number(char (&text)[16], int value, int digits) {
  std::snprintf(text, sizeof text, "%0*d", digits, value);
  return text;
}

// The run length picks the form: one or two letters give a number, three the short name, four or
// more the full name. For y, three or more letters give the year padded to four digits.
void AppendField(Output &out, char letter, size_t run, const std::tm &date) {
  char text[16];
  switch (letter) {
    case 'd':
      if (run <= 2)
        out += Number(text, date.tm_mday, static_cast<int>(run));
      else
        out += DayName(date.tm_wday, run >= 4);
      break;
    case 'M':
      if (run <= 2)
        out += Number(text, date.tm_mon + 1, static_cast<int>(run));
      else
        out += MonthName(date.tm_mon, run >= 4);
      break;
    default: {  // 'y'
      // tm_year counts from 1900, so 105 is 2005: y gives "5", yy "05" and yyyy "2005".
      const int year = date.tm_year + 1900;
      if (run <= 2)
        out += Number(text, year % 100, static_cast<int>(run));
      else
        out += Number(text, year, 4);
    }
  }
}

}  // namespace

int32_t FormatDatePicture(const char *picture, const std::tm &date, char *buffer, int32_t size) {
  if (!picture || !buffer || size <= 0) return 0;
  Output out{buffer, static_cast<size_t>(size)};
  for (const char *p = picture; *p;) {
    const char c = *p;
    if (c == 'd' || c == 'M' || c == 'y') {
      size_t run = 0;
      while (p[run] == c) ++run;
      AppendField(out, c, run, date);
      p += run;
    } else if (c == '\'') {
      ++p;
      while (*p) {
        // The doubled quote is tested before the closing one; otherwise 'o''clock' would end its
        // quoted text after the o. A quote left open runs to the end of the picture.
        if (*p == '\'' && p[1] == '\'') {
          out += '\'';
          p += 2;
        } else if (*p == '\'') {
          ++p;
          break;
        } else {
          out += *p++;
        }
      }
    } else {
      out += c;
      ++p;
    }
  }
  // On overflow the partial text is dropped, leaving an empty string.
  buffer[out.overflow ? 0 : out.length] = '\0';
  return out.overflow ? 0 : static_cast<int32_t>(out.length);
}

int32_t FormatTodayPicture(const char *picture, char *buffer, int32_t size) {
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  if (!localtime_r(&now, &today)) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return FormatDatePicture(picture, today, buffer, size);
}

}  // namespace sectex
