// Whether a table of contents entry lands on one of the book's own
// headings: a quick look at the raw XHTML around its target, made before
// the book is streamed, since the choice between the book's headings and
// its table of contents holds for the whole stream.
#ifndef SECTEX_EPUB_HEADING_PROBE_H
#define SECTEX_EPUB_HEADING_PROBE_H

#include <string_view>

namespace epub {

// The level (1 to 6) of the h1-h6 element at the target: the element whose
// id is fragment (the start of the body when fragment is empty), or the
// first element inside or after it when only wrappers (div, section, a,
// ...) and white space come first. 0 when no heading is there.
int HeadingLevelAt(std::string_view html, std::string_view fragment);

}  // namespace epub

#endif
