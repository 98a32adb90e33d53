// Charsets of text inputs: the byte order mark, a strict UTF-8 check, a
// detector for unlabelled bytes, the web's charset labels, and a piecewise
// converter into UTF-8 (the parsers of text formats read UTF-8 only).
// Charset names are spelled as iconv_open knows them.
#ifndef SECTEX_READER_KIT_TEXT_CHARSET_H
#define SECTEX_READER_KIT_TEXT_CHARSET_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

struct ByteOrderMark {
  std::string charset;  // "UTF-8", "UTF-16LE" or "UTF-16BE"
  size_t length;        // 3, 2 or 2 bytes
};

// The byte order mark at the start of head, if there is one.
std::optional<ByteOrderMark> FindByteOrderMark(std::string_view head);

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF. With cutTailAllowed, a sequence cut short by the
// end of bytes is accepted (bytes is a sample from a longer text).
bool IsUtf8(std::string_view bytes, bool cutTailAllowed);

// The charset the sample's bytes most likely are in, "" when the detector
// cannot tell. Pure ASCII is reported as "UTF-8".
std::string DetectCharset(std::string_view sample);

// The charset a label names ("latin1", "cp1252", "sjis", and the web's
// labels, case and surrounding blanks ignored); "" for a label not known.
// Labels follow the web's meaning: "iso-8859-1" and "ascii" name
// windows-1252, "shift_jis" names its Windows form.
std::string NormalizeCharsetName(std::string_view label);

// Converts text of one charset into UTF-8 piece by piece: a character cut
// between pieces is kept for the next; bytes the charset does not have
// become U+FFFD. An unknown charset throws ReaderError(SX_RERR_CHARSET).
class Utf8Converter {
 public:
  explicit Utf8Converter(const std::string &charset);
  ~Utf8Converter();
  Utf8Converter(const Utf8Converter &) = delete;
  Utf8Converter &operator=(const Utf8Converter &) = delete;

  // Appends the UTF-8 form of piece to out; last ends the text, so a
  // character still cut short becomes U+FFFD.
  void Convert(std::string_view piece, bool last, std::string &out);

 private:
  void ConvertUtf8(std::string_view piece, bool last, std::string &out);
  void ConvertIconv(std::string_view piece, bool last, std::string &out);

  void *iconv_ = nullptr;  // iconv_t; none when the input is UTF-8 already
  size_t unitSize_ = 1;    // the bytes an unconvertible unit takes
  std::string pending_;    // the start of a character cut by the last piece
};

}  // namespace kit

#endif
