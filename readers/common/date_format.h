// The module's date formats: a date field's picture ("d MMMM yyyy", as
// fields and data styles write it) matched to the closest of the ten the
// module can write again (docs/tokens.md, the date field).
#ifndef SECTEX_READER_KIT_DATE_FORMAT_H
#define SECTEX_READER_KIT_DATE_FORMAT_H

#include <cstdint>
#include <string_view>

namespace kit {

// The format index of a date field whose picture matches none of 0 to 8: "M/d/yy".
constexpr uint8_t kDefaultDateFormat = 9;

// 0 to 8 for the date picture closest to picture (compared by weekday, month
// as number, abbreviation or name, day and its place before or after the
// month, 2 or 4 year digits), else kDefaultDateFormat.
uint8_t DateFormatIndex(std::string_view picture);

}  // namespace kit

#endif
