// Matching a date picture to the module's ten date formats.
#include "readers/common/date_format.h"

namespace kit {
namespace {

// What a date picture shows, for finding the closest of the ten pictures.
struct DateShape {
  bool weekday = false;
  int month = 0;  // 0 none, 1 number, 3 abbreviated name, 4 full name
  bool day = false;
  bool dayFirst = false;
  int year = 0;  // 0 none, 2 or 4 digits
};

DateShape ShapeOf(std::string_view picture) {
  DateShape shape;
  bool monthSeen = false;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == '\'') {  // quoted literal text
      const size_t close = picture.find('\'', i + 1);
      i = close == std::string_view::npos ? picture.size() : close + 1;
      continue;
    }
    if (c == 'd' || c == 'D') {
      if (run >= 3) {
        shape.weekday = true;
      } else {
        shape.day = true;
        if (!monthSeen) shape.dayFirst = true;
      }
    } else if (c == 'M') {
      shape.month = run >= 4 ? 4 : run == 3 ? 3 : 1;
      monthSeen = true;
    } else if (c == 'y' || c == 'Y') {
      shape.year = run >= 3 ? 4 : 2;
    }
    i += run;
  }
  return shape;
}

int Distance(const DateShape &a, const DateShape &b) {
  int distance = 0;
  if (a.weekday != b.weekday) distance += 2;
  if (a.month != b.month) {
    // A number against a name weighs more than an abbreviation against a full name.
    distance += (a.month == 0 || b.month == 0) ? 3 : (a.month == 1 || b.month == 1) ? 2 : 1;
  }
  if (a.day != b.day) distance += 3;
  if (a.day && b.day && a.dayFirst != b.dayFirst) distance += 1;
  if (a.year != b.year) distance += (a.year == 0 || b.year == 0) ? 3 : 1;
  return distance;
}

}  // namespace

uint8_t DateFormatIndex(std::string_view picture) {
  static const char *const kPictures[] = {
      "d MMMM, yyyy", "d-MMM-yy",           "dd-MM-yy",           "MMM-yy", "MMMM d, yyyy", "MMMM, yyyy",
      "MMM d, yyyy",  "dddd, MMMM d, yyyy", "dddd, d MMMM, yyyy", "M/d/yy"};
  const DateShape wanted = ShapeOf(picture);
  if (wanted.month == 0 && !wanted.day && wanted.year == 0) return kDefaultDateFormat;
  int best = kDefaultDateFormat;
  int bestDistance = Distance(wanted, ShapeOf(kPictures[kDefaultDateFormat]));
  for (int i = 0; i < kDefaultDateFormat; ++i) {
    const int distance = Distance(wanted, ShapeOf(kPictures[i]));
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kit
