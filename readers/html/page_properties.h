// A page's document information: its title, its meta elements (author,
// description, keywords, dates, language) and the root's lang.
#ifndef SECTEX_HTML_PAGE_PROPERTIES_H
#define SECTEX_HTML_PAGE_PROPERTIES_H

#include <gumbo.h>

#include "readers/common/document_properties.h"

namespace html {

void ReadPageProperties(const GumboNode *document, kit::DocumentProperties &properties);

// The page's body element, or root when it has none.
const GumboNode *BodyOf(const GumboNode *root);

}  // namespace html

#endif
