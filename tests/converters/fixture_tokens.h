// The small notation in which the converter fixtures write token streams,
// one or more tokens a line:
//
//   text "Hello, \"world\"\n"   end          a TextRun, a ParagraphEnd
//   on b  off i   (b i u s sup sub smallcaps rtl)          CharAttribute
//   style 2  outline 1  format center        Style, OutlineLevel, ParagraphFormat
//   item 0 ordered 7 "1."                    ListItem: level, kind, list id, label
//   item 0 ordered 7 "b." as 2 2             ... with its number format and number
//   table 2  row  cell 1  /cell  /row  /table
//   table+ 2 FLAGS  row+ FLAGS  cell+ SPAN ROWS FLAGS   the long Table forms
//   format+ 720 rtl                          ParagraphFormat: indent, direction
//   ruby rt /ruby  ins /ins  del /del  by "author" "date"   Inline marks
//   footnote 3  endnote 1  comment 4  ref7 2  notepair 1 2
//   link 5  /link  target 9 "_Toc1"          Link start (name id), end, target
//   date "1 May"  special 263A  br  tab  page  rule  column  filler
//   image "media/a.png" 1440 720 2 "alt text"   name, width, height, flags, alt
//   math inline|display  markup "<mi>x</mi>"  /math   Math start, markup, end
//   token 4 9 "\x01\x80\x00\x00"             any code, length field and payload
//
// Lines starting with '@' are directives for the fake module side (see
// fake_module.h); '#' starts a comment.
#ifndef SECTEX_TESTS_CONVERTERS_FIXTURE_TOKENS_H
#define SECTEX_TESTS_CONVERTERS_FIXTURE_TOKENS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sectex::test {

// Splits a line into words; a double-quoted word keeps its blanks and knows
// the escapes \n \t \" \\ and \xNN.
std::vector<std::string> SplitWords(std::string_view line);

// Appends the tokens of one line to bytes. Throws std::runtime_error for
// what it does not understand.
void AppendTokens(std::string_view line, std::string &bytes);

// Helpers for building tokens by hand.
std::string U32Bytes(uint32_t value);
std::string MakeToken(uint8_t code, std::string_view payload);
std::string MakeImageToken(std::string_view name, uint32_t width, uint32_t height, uint32_t flags,
                           std::string_view alt);

}  // namespace sectex::test

#endif
