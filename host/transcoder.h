// Charset conversions on iconv for the host's charset numbers. One object per
// services table: it caches its iconv descriptors, so it is not shared
// between threads.
#ifndef SECTEX_HOST_TRANSCODER_H
#define SECTEX_HOST_TRANSCODER_H

#include <iconv.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace sectex::host {

class Transcoder {
 public:
  Transcoder() = default;
  ~Transcoder();
  Transcoder(const Transcoder &) = delete;
  Transcoder &operator=(const Transcoder &) = delete;

  // Converts bytes of charset `from` into charset `to`, appending to out.
  // A byte sequence that `from` cannot decode, and a character that `to`
  // cannot encode, become the code point `replacement` (or "?" where `to`
  // cannot encode that either). False for an unknown charset.
  bool Convert(uint32_t from, uint32_t to, const void *text, size_t bytes, uint32_t replacement,
               std::string &out);

  // Characters in bytes of text; an undecodable byte counts as one.
  // -1 for an unknown charset.
  int64_t CountChars(const void *text, size_t bytes, uint32_t charset);

  // True when byte starts a character of more than one byte in charset.
  bool IsLeadByte(uint8_t byte, uint32_t charset);

 private:
  iconv_t Descriptor(const char *to, const char *from);
  // Decodes into code points, replacing what cannot be decoded.
  bool Decode(uint32_t charset, const void *text, size_t bytes, uint32_t replacement, std::u32string &out);
  bool Encode(uint32_t charset, const std::u32string &codePoints, uint32_t replacement, std::string &out);

  std::map<std::pair<std::string, std::string>, iconv_t> descriptors_;
  std::map<uint32_t, std::array<bool, 256>> leadBytes_;
};

// Text of the output charset as UTF-8 (U+FFFD for what does not decode) and
// UTF-8 text in the output charset ("?" for what it lacks). The text stays
// as it is when the charset is UTF-8, unknown, or there is no transcoder.
std::string OutputToUtf8(Transcoder *transcoder, uint32_t charset, std::string_view text);
std::string Utf8ToOutput(Transcoder *transcoder, uint32_t charset, std::string_view text);

}  // namespace sectex::host

#endif
