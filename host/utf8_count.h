// Counting the characters of UTF-8 text eight bytes at a time: every byte
// that is not a continuation byte (10xxxxxx) starts a character, and so does
// an undecodable byte.
#ifndef SECTEX_HOST_UTF8_COUNT_H
#define SECTEX_HOST_UTF8_COUNT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sectex::host {

inline uint64_t CountUtf8Characters(const void *text, size_t bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  constexpr uint64_t kOnes = 0x0101010101010101u;
  const auto *p = static_cast<const unsigned char *>(text);
  uint64_t continuations = 0;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    // Bit 7 set and bit 6 clear, per byte (the shift's carry across bytes
    // only reaches bits the mask drops); the multiplication sums the eight
    // flags into the top byte without a population-count instruction.
    const uint64_t flags = (word & ~(word << 1) & kHighBits) >> 7;
    continuations += (flags * kOnes) >> 56;
  }
  for (; i < bytes; ++i) continuations += (p[i] & 0xC0) == 0x80;
  return bytes - continuations;
}

}  // namespace sectex::host

#endif
