// The charset of a page's bytes, decided as browsers do: the user's choice,
// a byte order mark, a declaration near the start (meta charset, http-equiv
// content type, an XML declaration), the detector for undeclared bytes that
// are not UTF-8, UTF-8 otherwise. A declared legacy charset that the bytes
// contradict (they are UTF-8 with non-ASCII text) gives way to UTF-8.
#ifndef SECTEX_HTML_PAGE_CHARSET_H
#define SECTEX_HTML_PAGE_CHARSET_H

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

struct PageCharset {
  std::string charset;  // an iconv name
  size_t skip = 0;      // bytes of a byte order mark to leave out
};

// The label a page declares within its first 1024 bytes, "" for none.
std::string DeclaredCharset(std::string_view head);

// chosen: the user's charset by any label iconv or the web knows, "" to
// decide from the bytes. Throws ReaderError(SX_RERR_CHARSET) for a choice
// no converter knows.
PageCharset DecidePageCharset(std::string_view bytes, const std::string &chosen);

// The page's text as UTF-8.
std::string PageText(std::string_view bytes, const PageCharset &charset);

}  // namespace html

#endif
