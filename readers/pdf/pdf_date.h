// PDF dates ("D:20150102030405+01'00'") as ISO 8601, as the other readers
// give their documents' dates.
#ifndef SECTEX_PDF_PDF_DATE_H
#define SECTEX_PDF_PDF_DATE_H

#include <string>
#include <string_view>

namespace pdf {

// "2015-01-02T03:04:05+01:00"; as much as the date has (a year alone is
// "2015"); empty when it does not start with four digits.
std::string IsoDate(std::string_view pdfDate);

}  // namespace pdf

#endif
