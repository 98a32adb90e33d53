// A quick pass over a content document's raw bytes before the book is
// streamed: the ids it defines and the hrefs it links with. Links may lead
// back to an earlier document, so the places they lead to must be known
// before the first one is walked.
#ifndef SECTEX_EPUB_PAGE_SCAN_H
#define SECTEX_EPUB_PAGE_SCAN_H

#include <string>
#include <string_view>
#include <vector>

namespace epub {

struct PageScan {
  std::vector<std::string> ids;
  std::vector<std::string> hrefs;
};

// The values of the id and href attributes, in the order they come, with
// the character references &amp; &quot; &apos; &lt; &gt; decoded.
PageScan ScanPage(std::string_view html);

}  // namespace epub

#endif
