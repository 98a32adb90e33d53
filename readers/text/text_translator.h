// Turns UTF-8 text into paragraph tokens: lines end at LF, CR or CRLF;
// blank lines separate paragraphs, the single line ends inside one stay
// line breaks; a form feed ends the paragraph and breaks the page. A line
// standing alone between blank lines may be a guessed heading, so it is
// held until the next line shows that it stands alone; a long line is
// written as it comes, so memory does not grow with the line.
#ifndef SECTEX_TEXT_TEXT_TRANSLATOR_H
#define SECTEX_TEXT_TEXT_TRANSLATOR_H

#include <cstdint>
#include <string>
#include <string_view>

#include "readers/common/token_queue.h"
#include "readers/text/heading_guess.h"

namespace text {

class TextTranslator {
 public:
  // styleNumber: the paragraphs' style; headingRules: SX_TEXT_HEADINGS_* bits.
  TextTranslator(kit::TokenQueue &queue, int32_t styleNumber, int32_t headingRules);

  // The next piece of the text; a line may continue in the next piece.
  void Feed(std::string_view text);
  // The end of the text: ends the open line and paragraph.
  void Finish();

 private:
  void EndLine();
  void EndBlock();
  void PageBreak();
  // The buffered line grew too long to be a heading: writes it so far.
  void SpillLine();
  // Opens the paragraph (at most once) with its style and level.
  void StartParagraph(int level);
  // Writes the held line as the paragraph's first line.
  void WriteHeld(int level);
  // Starts the current line inside the paragraph (a line break after
  // the paragraph's previous line).
  void StartLine();
  void WriteText(std::string_view text);
  void WriteRun(std::string_view text);

  kit::TokenQueue &queue_;
  int32_t styleNumber_;
  HeadingGuess guess_;
  std::string line_;          // the current line's bytes not yet written
  bool lineWritten_ = false;  // part of the current line is in the paragraph
  bool afterCr_ = false;      // a CR ended the last line: an LF next belongs to it
  std::string held_;          // a block's first line while it may be a heading
  bool holding_ = false;
  bool paragraphOpen_ = false;
};

}  // namespace text

#endif
