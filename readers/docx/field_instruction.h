// Field instructions ("DATE \@ "d MMMM yyyy"", "HYPERLINK "http://..."")
// and the date format index closest to a date picture.
#ifndef SECTEX_DOCX_FIELD_INSTRUCTION_H
#define SECTEX_DOCX_FIELD_INSTRUCTION_H

#include <cstdint>
#include <string>
#include <string_view>

#include "readers/common/date_format.h"

namespace docx {

using kit::kDefaultDateFormat;

struct FieldInstruction {
  // kDate: DATE and TIME, the date of the conversion. kDocumentDate:
  // CREATEDATE, SAVEDATE, PRINTDATE, the document's own dates, which show
  // their stored result.
  enum class Kind { kOther, kDate, kDocumentDate, kHyperlink };
  Kind kind = Kind::kOther;
  uint8_t dateFormat = kDefaultDateFormat;
  std::string target;    // hyperlinks: the address, "#bookmark" for \l
  std::string property;  // kDocumentDate: the core property, "created", "modified", "lastPrinted"
  std::string picture;   // dates: the \@ picture, empty for none
};

FieldInstruction ParseFieldInstruction(std::string_view instruction);

using kit::DateFormatIndex;

}  // namespace docx

#endif
