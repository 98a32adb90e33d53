/*
 * Formats fixed dates through picture strings and compares the whole text, then covers quoting,
 * literals, refusal of short buffers and a null picture. Two helpers build the date and run the
 * formatter, so the expected strings don't depend on the clock. The last test reads the current
 * day and therefore checks just the length and the separators.
 */
#include "module/platform/date_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

namespace sectex {
namespace {

// std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2. The
// weekday is not derived from the date: the caller passes the matching one, with 0 for Sunday.
std::tm Date(int year, int month, int day, int weekday) {
  std::tm date{};
  date.tm_year = year - 1900;
  date.tm_mon = month - 1;
  date.tm_mday = day;
  date.tm_wday = weekday;
  return date;
}

// The returned length must leave out the terminator, which the comparison with strlen checks for
// each picture.
std::string Format(const char *picture, const std::tm &date) {
  char buffer[80];
  const int32_t length = FormatDatePicture(picture, date, buffer, sizeof buffer);
  EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buffer))) << picture;
  return buffer;
}

// The ten pictures of date fields, in the C locale's English names.
TEST(DateFormatTest, PicturesOfTheDateFields) {
  ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
  const std::tm tuesday = Date(2024, 3, 5, 2);
  const std::tm saturday = Date(2009, 12, 26, 6);
  struct Case {
    const char *picture;
    const char *tuesday;
    const char *saturday;
  } cases[] = {
      {"d MMMM, yyyy", "5 March, 2024", "26 December, 2009"},
      {"d-MMM-yy", "5-Mar-24", "26-Dec-09"},
      {"dd-MM-yy", "05-03-24", "26-12-09"},
      {"MMM-yy", "Mar-24", "Dec-09"},
      {"MMMM d, yyyy", "March 5, 2024", "December 26, 2009"},
      {"MMMM, yyyy", "March, 2024", "December, 2009"},
      {"MMM d, yyyy", "Mar 5, 2024", "Dec 26, 2009"},
      {"dddd, MMMM d, yyyy", "Tuesday, March 5, 2024", "Saturday, December 26, 2009"},
      {"dddd, d MMMM, yyyy", "Tuesday, 5 March, 2024", "Saturday, 26 December, 2009"},
      {"M/d/yy", "3/5/24", "12/26/09"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Format(c.picture, tuesday), c.tuesday) << c.picture;
    EXPECT_EQ(Format(c.picture, saturday), c.saturday) << c.picture;
  }
}

TEST(DateFormatTest, ShortNamesQuotesAndLiterals) {
  const std::tm date = Date(2001, 1, 7, 0);
  EXPECT_EQ(Format("ddd", date), "Sun");
  EXPECT_EQ(Format("'day' d 'of' MMM", date), "day 7 of Jan");
  // An empty pair of quotes adds nothing, so day 7 and month 1 meet as 71. Inside a quoted run, as
  // in the next picture, a doubled quote gives one quote character.
  EXPECT_EQ(Format("d''M", date), "71");
  EXPECT_EQ(Format("'it''s' y", date), "it's 1");
  EXPECT_EQ(Format("yyyy.MM.dd", date), "2001.01.07");
}

TEST(DateFormatTest, ResultThatDoesNotFitIsRefused) {
  const std::tm date = Date(2024, 3, 5, 2);
  char buffer[9];
  EXPECT_EQ(FormatDatePicture("dd-MM-yy", date, buffer, sizeof buffer), 8);  // just fits with its terminator
  EXPECT_STREQ(buffer, "05-03-24");
  // The text has eight characters and needs nine bytes with its terminator. One byte less gives 0
  // and an empty string, not a shortened date.
  char small[8];
  EXPECT_EQ(FormatDatePicture("dd-MM-yy", date, small, 8), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(FormatDatePicture(nullptr, date, small, 8), 0);
}

TEST(DateFormatTest, TodayHasTheShapeOfItsPicture) {
  char buffer[80];
  ASSERT_EQ(FormatTodayPicture("dd-MM-yy", buffer, sizeof buffer), 8);
  EXPECT_EQ(buffer[2], '-');
  EXPECT_EQ(buffer[5], '-');
}

}  // namespace
}  // namespace sectex
