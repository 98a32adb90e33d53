// The document properties of docProps/core.xml (title, author, ...).
#ifndef SECTEX_DOCX_CORE_PROPERTIES_H
#define SECTEX_DOCX_CORE_PROPERTIES_H

#include <string_view>

#include "readers/common/document_properties.h"
#include "readers/docx/kit.h"

namespace docx {

using CoreProperties = kit::DocumentProperties;

CoreProperties ReadCoreProperties(const Package &package, std::string_view part);

}  // namespace docx

#endif
