// A readable dump of a token stream, one token a line:
//   charset 65 | pformat FLAG INDENT ALIGN | style N | outline N
//   list LEVEL bullet|ordered ID "label" | text "..." | +b -b +i +u +s +sup +sub
//   font ID SIZE | end | br | tab | break page|column|rule
//   table start N | row | cell SPAN | /cell | /row | table end
//   region enter|leave | note0 ID | note1 ID | comment ID | date FORMAT "text"
//   link ID | /link | target ID "name" | image "name" WxH flags=F alt="..."
//   math inline|display | markup "..." | /math | entry LEVEL "title" | select N
// A malformed stream ends the dump with a line "error: ...".
#ifndef SECTEX_TESTS_READERS_TOKEN_DUMP_H
#define SECTEX_TESTS_READERS_TOKEN_DUMP_H

#include <cstdint>
#include <string>
#include <vector>

namespace docx_test {

std::vector<std::string> DumpLines(const std::vector<uint8_t> &tokens);
// The lines joined by newlines, without those starting with a word of skip
// (for instance {"charset", "font", "pformat"}).
std::string Dump(const std::vector<uint8_t> &tokens, const std::vector<std::string> &skip = {});

}  // namespace docx_test

#endif
