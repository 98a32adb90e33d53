#ifndef SECTEX_MODULE_DATE_FORMAT_H
#define SECTEX_MODULE_DATE_FORMAT_H

#include <cstdint>
#include <ctime>

namespace sectex {
// Formats date with a picture of d, dd, ddd, dddd, M, MM, MMM, MMMM, yy and
// yyyy, with the process locale's month and day names (English in the C
// locale). Returns the length written (zero-terminated), 0 if it did not fit.
int32_t FormatDatePicture(const char *picture, const std::tm &date, char *buffer, int32_t size);
// The same for today's date.
int32_t FormatTodayPicture(const char *picture, char *buffer, int32_t size);
}  // namespace sectex

#endif
