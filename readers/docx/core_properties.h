// The document properties of docProps/core.xml (title, author, ...).
#ifndef SECTEX_DOCX_CORE_PROPERTIES_H
#define SECTEX_DOCX_CORE_PROPERTIES_H

#include <map>
#include <string>
#include <string_view>

#include "readers/docx/package.h"

namespace docx {

// Property names: "title", "subject", "author", "keywords", "description",
// "lastModifiedBy", "created", "modified", "lastPrinted".
using CoreProperties = std::map<std::string, std::string, std::less<>>;

CoreProperties ReadCoreProperties(const Package &package, std::string_view part);

}  // namespace docx

#endif
