// A document property's date (W3CDTF, "2010-06-16T12:23:00Z") written
// through a field's date picture ("d MMMM yyyy"), with English names.
#ifndef SECTEX_DOCX_DATE_PICTURE_H
#define SECTEX_DOCX_DATE_PICTURE_H

#include <string>
#include <string_view>

namespace docx {

// Empty when the date cannot be read. An empty picture writes "M/d/yyyy".
std::string FormatDatePicture(std::string_view date, std::string_view picture);

}  // namespace docx

#endif
