#include "readers/text/text_translator.h"

#include "sectex/tokens.h"

namespace text {
namespace {

// A line longer than this is written as it comes rather than buffered.
constexpr size_t kSpillBytes = 16 * 1024;
// The longest text run: well within a chunk of the smallest sane read.
constexpr size_t kRunBytes = 2048;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the next line end (LF, CR or form feed) is, or npos; a plain loop
// is several times faster than find_first_of's search of a set per byte.
size_t FindLineEnd(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\n' || c == '\r' || c == '\f') return at;
  }
  return std::string_view::npos;
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// Control characters other than the tab are dropped: they are no text
// (and no output format may carry most of them).
bool IsDropped(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

}  // namespace

TextTranslator::TextTranslator(kit::TokenQueue &queue, int32_t styleNumber, int32_t headingRules)
    : queue_(queue), styleNumber_(styleNumber), guess_(headingRules) {}

void TextTranslator::Feed(std::string_view text) {
  while (!text.empty()) {
    if (afterCr_) {
      afterCr_ = false;
      if (text.front() == '\n') {
        text.remove_prefix(1);
        continue;
      }
    }
    const size_t end = FindLineEnd(text);
    line_.append(text.substr(0, end));
    if (line_.size() > kSpillBytes) SpillLine();
    if (end == std::string_view::npos) return;
    const char terminator = text[end];
    text.remove_prefix(end + 1);
    EndLine();
    if (terminator == '\r') afterCr_ = true;
    if (terminator == '\f') {
      EndBlock();
      PageBreak();
    }
  }
}

void TextTranslator::Finish() {
  if (!line_.empty() || lineWritten_) EndLine();
  EndBlock();
}

void TextTranslator::EndLine() {
  const std::string_view line = WithoutTrailingBlanks(line_);
  if (!lineWritten_ && line.empty()) {
    EndBlock();
  } else if (!lineWritten_ && !paragraphOpen_ && !holding_ && guess_.enabled() &&
             line.size() <= kMaxHeadingBytes) {
    held_.assign(line);
    holding_ = true;
  } else {
    if (!lineWritten_) StartLine();
    WriteText(line);
  }
  line_.clear();
  lineWritten_ = false;
}

void TextTranslator::EndBlock() {
  if (holding_) WriteHeld(guess_.LevelOf(held_));
  if (paragraphOpen_) {
    queue_.ParagraphEnd();
    paragraphOpen_ = false;
  }
}

void TextTranslator::PageBreak() {
  StartParagraph(0);
  queue_.Break(BREAK_PAGE);
  queue_.ParagraphEnd();
  paragraphOpen_ = false;
}

void TextTranslator::SpillLine() {
  if (!lineWritten_) StartLine();
  lineWritten_ = true;
  const std::string_view whole = kit::Utf8Prefix(line_, line_.size());
  WriteText(whole);
  line_.erase(0, whole.size());
}

void TextTranslator::StartParagraph(int level) {
  if (styleNumber_ > 0) queue_.Style(STYLE_PARAGRAPH, styleNumber_);
  if (level > 0) queue_.OutlineLevel(level);
  paragraphOpen_ = true;
}

void TextTranslator::WriteHeld(int level) {
  holding_ = false;
  StartParagraph(level);
  WriteText(held_);
}

void TextTranslator::StartLine() {
  if (holding_) WriteHeld(0);
  if (paragraphOpen_) {
    queue_.LineBreak();
  } else {
    StartParagraph(0);
  }
}

void TextTranslator::WriteText(std::string_view text) {
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (!IsDropped(c) && c != '\t') continue;
    WriteRun(text.substr(start, at - start));
    if (c == '\t') queue_.Tab();
    start = at + 1;
  }
  WriteRun(text.substr(start));
}

void TextTranslator::WriteRun(std::string_view text) {
  while (!text.empty()) {
    std::string_view piece = kit::Utf8Prefix(text, kRunBytes);
    if (piece.empty()) piece = text.substr(0, 1);  // a stray byte: no sequence to keep whole
    queue_.TextRun(piece);
    text.remove_prefix(piece.size());
  }
}

}  // namespace text
