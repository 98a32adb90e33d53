// Escaping plain text for the files the host writes itself.
#ifndef SECTEX_HOST_ESCAPE_H
#define SECTEX_HOST_ESCAPE_H

#include <string>
#include <string_view>

namespace sectex::host {

// &, <, >, " and ' as character references; control characters other than
// tab and newline are dropped, since XML cannot hold them.
std::string EscapeMarkup(std::string_view text);

// Markdown inline text that shows literally: punctuation that could be
// markup gets a backslash.
std::string EscapeMarkdownText(std::string_view text);

// A JSON string body (without the quotes); the text is UTF-8.
std::string EscapeJson(std::string_view text);
// The same, appended to out.
void AppendEscapedJson(std::string &out, std::string_view text);

}  // namespace sectex::host

#endif
