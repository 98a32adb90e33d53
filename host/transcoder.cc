/*
 * Converts text between numbered charsets with iconv, using UTF-32 as the middle step: Convert
 * runs Decode, then Encode. Descriptor opens one iconv descriptor for a pair of names and keeps it
 * until the Transcoder is destroyed, and IsLeadByte keeps a table for each charset asked about.
 * The maps and the descriptors' shift state change without a lock, so two threads must not use one
 * object at once.
 */
#include "host/transcoder.h"

#include <bit>
#include <cerrno>

#include "host/charsets.h"
#include "host/utf8_count.h"
#include "sectex/base.h"

namespace sectex::host {
namespace {

// Code points travel as char32_t in the machine's byte order.
constexpr const char *kCodePoints = std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
// iconv_open reports failure with this value, not with null.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// The unit an undecodable sequence is skipped by.
size_t UnitSize(const Charset &charset) {
  // Going on after an odd number of bytes in UTF-16 would pair the wrong halves from there on.
  const std::string name = charset.iconvName;
  return name.rfind("UTF-16", 0) == 0 ? 2 : 1;
}

void Reset(iconv_t cd) { iconv(cd, nullptr, nullptr, nullptr, nullptr); }

// Appends one code point in the descriptor's target; false when the target
// cannot hold it.
bool EncodeOne(iconv_t cd, char32_t codePoint, std::string &out) {
  char buffer[16];
  char *in = reinterpret_cast<char *>(&codePoint);
  char *outPointer = buffer;
  size_t inLeft = sizeof(codePoint), outLeft = sizeof(buffer);
  // cd is not reset first, so the character follows on from the shift state of the text already
  // written.
  if (iconv(cd, &in, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1)) return false;
  out.append(buffer, sizeof(buffer) - outLeft);
  return true;
}

}  // namespace

Transcoder::~Transcoder() {
  for (auto &[names, cd] : descriptors_) {
    // Failed opens are stored in the map too and have nothing to close.
    if (cd != kNoDescriptor) iconv_close(cd);
  }
}

iconv_t Transcoder::Descriptor(const char *to, const char *from) {
  auto key = std::make_pair(std::string(to), std::string(from));
  auto found = descriptors_.find(key);
  if (found != descriptors_.end()) {
    // The last conversion may have stopped in a shifted state, which must not leak into the next
    // text.
    Reset(found->second);
    return found->second;
  }
  iconv_t cd = iconv_open(to, from);
  descriptors_.emplace(std::move(key), cd);
  return cd;
}

bool Transcoder::Decode(uint32_t number, const void *text, size_t bytes, uint32_t replacement,
                        std::u32string &out) {
  const Charset *charset = FindCharset(number);
  if (!charset) return false;
  iconv_t cd = Descriptor(kCodePoints, charset->iconvName);
  if (cd == kNoDescriptor) return false;
  // Replaces what out held, whereas Encode appends.
  out.clear();
  // Room for one code point per byte and a few more; the loop doubles it if that falls short.
  out.resize(bytes + 4);
  char *in = const_cast<char *>(static_cast<const char *>(text));
  size_t inLeft = bytes;
  size_t produced = 0;
  const size_t unit = UnitSize(*charset);
  while (inLeft > 0) {
    char *outPointer = reinterpret_cast<char *>(out.data() + produced);
    size_t outLeft = (out.size() - produced) * sizeof(char32_t);
    const size_t result = iconv(cd, &in, &inLeft, &outPointer, &outLeft);
    // Taken before the result is looked at, because iconv may convert part of the text and then
    // fail; that part is kept.
    produced = out.size() - outLeft / sizeof(char32_t);
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ || errno == EINVAL) {
      // Undecodable (or cut short at the end): one replacement per unit.
      if (produced == out.size()) out.resize(out.size() * 2);
      out[produced++] = replacement;
      // A single byte left at the end of UTF-16 text is less than a unit, so no more than inLeft
      // is skipped.
      const size_t skip = inLeft < unit ? inLeft : unit;
      in += skip;
      inLeft -= skip;
      Reset(cd);
    } else {
      return false;
    }
  }
  out.resize(produced);
  return true;
}

bool Transcoder::Encode(uint32_t number, const std::u32string &codePoints, uint32_t replacement,
                        std::string &out) {
  const Charset *charset = FindCharset(number);
  if (!charset) return false;
  iconv_t cd = Descriptor(charset->iconvName, kCodePoints);
  if (cd == kNoDescriptor) return false;
  size_t produced = out.size();
  // A first guess of two bytes per character: 10 code points get 36 bytes.
  out.resize(produced + codePoints.size() * 2 + 16);
  char *in = reinterpret_cast<char *>(const_cast<char32_t *>(codePoints.data()));
  size_t inLeft = codePoints.size() * sizeof(char32_t);
  while (inLeft > 0) {
    char *outPointer = out.data() + produced;
    size_t outLeft = out.size() - produced;
    const size_t result = iconv(cd, &in, &inLeft, &outPointer, &outLeft);
    produced = out.size() - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 16);
    } else if (errno == EILSEQ) {
      // A character the target cannot hold: the replacement stands for it,
      // or "?" when the target cannot hold the replacement either.
      in += sizeof(char32_t);
      // iconv stops in front of the character it refuses, so it is stepped over here, or the loop
      // would meet it again.
      inLeft -= sizeof(char32_t);
      // Cuts the unused room off, since EncodeOne appends at the end of the string.
      out.resize(produced);
      if (!EncodeOne(cd, replacement, out) && !EncodeOne(cd, U'?', out)) return false;
      produced = out.size();
      // Two bytes for each code point left, as inLeft counts four: 40 bytes left give 20 + 16.
      out.resize(produced + inLeft / 2 + 16);
    } else {
      return false;
    }
  }
  // Shift states end in their initial state.
  out.resize(produced + 16);
  // With no input but an output buffer, iconv writes the bytes that return to the initial state,
  // as ISO-2022-JP needs after shifted text.
  char *outPointer = out.data() + produced;
  size_t outLeft = out.size() - produced;
  if (iconv(cd, nullptr, nullptr, &outPointer, &outLeft) != static_cast<size_t>(-1)) {
    produced = out.size() - outLeft;
  }
  out.resize(produced);
  return true;
}

bool Transcoder::Convert(uint32_t from, uint32_t to, const void *text, size_t bytes, uint32_t replacement,
                         std::string &out) {
  if (!FindCharset(from) || !FindCharset(to)) return false;
  std::u32string codePoints;
  if (!Decode(from, text, bytes, replacement, codePoints)) return false;
  return Encode(to, codePoints, replacement, out);
}

// Gives -1 for an unknown charset or a failed conversion. Otherwise an undecodable unit counts as
// one character, because Decode puts one replacement in its place.
int64_t Transcoder::CountChars(const void *text, size_t bytes, uint32_t number) {
  if (number == SX_CHARSET_UTF8) return static_cast<int64_t>(CountUtf8Characters(text, bytes));
  const Charset *charset = FindCharset(number);
  if (!charset) return -1;
  if (charset->kind == CharsetKind::kSingleByte) return static_cast<int64_t>(bytes);
  std::u32string codePoints;
  if (!Decode(number, text, bytes, U'?', codePoints)) return -1;
  return static_cast<int64_t>(codePoints.size());
}

// The first question about a charset tries all 256 byte values and stores the answers. UTF-16 is
// left out, as any single byte of it would look incomplete.
bool Transcoder::IsLeadByte(uint8_t byte, uint32_t number) {
  auto found = leadBytes_.find(number);
  if (found == leadBytes_.end()) {
    std::array<bool, 256> table{};
    const Charset *charset = FindCharset(number);
    if (charset && charset->kind != CharsetKind::kSingleByte && UnitSize(*charset) == 1) {
      iconv_t cd = Descriptor(kCodePoints, charset->iconvName);
      // A byte that iconv finds incomplete on its own opens a longer character.
      for (int b = 0; cd != kNoDescriptor && b < 256; ++b) {
        char in[1] = {static_cast<char>(b)};
        char32_t decoded[4];
        char *inPointer = in;
        char *outPointer = reinterpret_cast<char *>(decoded);
        size_t inLeft = 1, outLeft = sizeof(decoded);
        // The byte tried before may have changed the shift state.
        Reset(cd);
        table[b] = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) &&
                   errno == EINVAL;
      }
    }
    // Stored even when the charset is unknown, so the answer is then false for every byte.
    found = leadBytes_.emplace(number, table).first;
  }
  return found->second[byte];
}

// Falls back to the bytes as given when there is no transcoder or the conversion fails, so the
// result is not certain to be UTF-8.
std::string OutputToUtf8(Transcoder *transcoder, uint32_t charset, std::string_view text) {
  std::string out;
  if (charset == SX_CHARSET_UTF8 || !transcoder ||
      !transcoder->Convert(charset, SX_CHARSET_UTF8, text.data(), text.size(), U'\uFFFD', out)) {
    return std::string(text);
  }
  return out;
}

// Has the same fallback; a character the charset lacks becomes "?".
std::string Utf8ToOutput(Transcoder *transcoder, uint32_t charset, std::string_view text) {
  std::string out;
  if (charset == SX_CHARSET_UTF8 || !transcoder ||
      !transcoder->Convert(SX_CHARSET_UTF8, charset, text.data(), text.size(), U'?', out)) {
    return std::string(text);
  }
  return out;
}

}  // namespace sectex::host
