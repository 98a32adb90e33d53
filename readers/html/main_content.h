// The page's main content for --main-content: its main element (or
// role="main", or its article), else the block that gathers the most text
// of its paragraphs that is not link text.
#ifndef SECTEX_HTML_MAIN_CONTENT_H
#define SECTEX_HTML_MAIN_CONTENT_H

#include <gumbo.h>

namespace html {

// The element whose content is the page's main content; body when no
// element stands out.
const GumboNode *FindMainContent(const GumboNode *body);

}  // namespace html

#endif
