// The page's main content for --main-content: its main element (or
// role="main", or its longest article), else the block that gathers the
// most text of its paragraphs that is not link text, when it holds half of
// the page's.
#ifndef SECTEX_HTML_MAIN_CONTENT_H
#define SECTEX_HTML_MAIN_CONTENT_H

#include <gumbo.h>

namespace html {

// The element whose content is the page's main content; body when no
// element stands out.
const GumboNode *FindMainContent(const GumboNode *body);

}  // namespace html

#endif
