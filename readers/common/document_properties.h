// The document information a reader hands the host through SX_PASS_PROPERTY:
// "title", "subject", "author", "keywords", "description", "lastModifiedBy",
// "created", "modified", "language", as the format's metadata part has them.
#ifndef SECTEX_READER_KIT_DOCUMENT_PROPERTIES_H
#define SECTEX_READER_KIT_DOCUMENT_PROPERTIES_H

#include <map>
#include <string>
#include <string_view>

#include "sectex/reader.h"

namespace kit {

using DocumentProperties = std::map<std::string, std::string, std::less<>>;

// Adds text to the property's value, which stays within kMaxNameBytes.
void AppendProperty(DocumentProperties &properties, const char *name, std::string_view text);
// Answers the host's request from properties: the value cut to its buffer on
// a character boundary, result 1 when the document has none.
void CopyProperty(const DocumentProperties &properties, SxProperty &request);

}  // namespace kit

#endif
