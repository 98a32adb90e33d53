// Text as the converters write it, in the job's output charset: bad bytes
// and control characters replaced, line ends and tabs made blanks, and the
// five markup characters escaped where the output is markup.
//
// The converters build their output in an internal form: UTF-8 when the
// output is UTF-8 or UTF-16 (converted at the write), the output charset's
// own bytes otherwise. Document text (text runs, dates) arrives in the output
// charset, since the module converted it; every other text (names, labels,
// alt texts, style names) is the reader's UTF-8.
#ifndef SECTEX_CONVERTERS_COMMON_TEXT_H
#define SECTEX_CONVERTERS_COMMON_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sectex::conv {

enum class Escape { kNone, kMarkup };

class Encoding {
 public:
  // charset: the host's number of the output charset (0: UTF-8).
  explicit Encoding(uint32_t charset);

  // Document text in the output charset.
  void Document(std::string &out, std::string_view text, Escape escape) const;
  // The reader's UTF-8 text.
  void Utf8(std::string &out, std::string_view text, Escape escape) const;
  void CodePoint(std::string &out, uint32_t codePoint, Escape escape) const;
  // The bytes to write for text in the internal form.
  std::string ForOutput(std::string internal) const;
  // False when the internal form is already the bytes to write.
  bool Converts() const { return form_ == Form::kUtf16Le || form_ == Form::kUtf16Be; }

 private:
  enum class Form { kUtf8, kUtf16Le, kUtf16Be, kLegacy };
  void Put(std::string &out, uint32_t codePoint, Escape escape) const;
  Form form_;
};
// The number of characters (code points) of valid UTF-8 text.
size_t DisplayWidth(std::string_view text);
// Splits text at blanks into lines of at most width characters (longer words
// stand alone on their line). Blanks at the breaks are dropped.
std::vector<std::string> WrapWords(std::string_view text, size_t width);
// Cuts text into lines of at most width characters without regard to words.
std::vector<std::string> CutLines(std::string_view text, size_t width);
// ASCII lower case.
std::string LowerAscii(std::string_view text);

}  // namespace sectex::conv

#endif
