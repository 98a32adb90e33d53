// Parsing a whole part of the package with a handler.
#ifndef SECTEX_READER_KIT_PART_PARSE_H
#define SECTEX_READER_KIT_PART_PARSE_H

#include <string_view>

#include "readers/common/package.h"
#include "readers/common/xml_parser.h"

namespace kit {

// Parses the part named name, if the package has it; false when it has not.
bool ParsePart(const Package &package, std::string_view name, XmlHandler &handler);
// Parses the whole part through an existing parser (whose handler may stop it).
void ParseWhole(ByteCursor &cursor, XmlParser &parser);

}  // namespace kit

#endif
