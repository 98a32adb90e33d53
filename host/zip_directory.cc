/*
 * Scans the archive's tail backwards for the end record, loads the central directory it points to
 * in one read, and walks the entries comparing names byte for byte. Failed reads and bounds checks
 * give nullopt, so false means that all counted entries were walked without a match. A match
 * returns at once, leaving later entries unchecked.
 */
#include "host/zip_directory.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace sectex::host {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kEntrySize = 46;
constexpr size_t kMaxComment = 0xFFFF;
// A directory larger than this is left to libzip.
constexpr uint64_t kMaxDirectory = 64 << 20;

uint32_t Read16(const uint8_t *p) { return p[0] | p[1] << 8; }
// Read16 returns unsigned, so shifting the upper half by 16 cannot overflow a signed int.
uint32_t Read32(const uint8_t *p) { return Read16(p) | Read16(p + 2) << 16; }

}  // namespace

std::optional<bool> CentralDirectoryNames(const InputStream &archive, std::string_view name) {
  const uint64_t size = archive.size();
  if (size < kEndSize) return std::nullopt;
  const uint64_t tailSize = std::min<uint64_t>(size, kEndSize + kMaxComment);
  std::vector<uint8_t> tail(tailSize);
  if (archive.ReadAt(size - tailSize, tail.data(), tail.size()) != static_cast<int64_t>(tailSize))
    return std::nullopt;
  // The end record is the last one whose comment reaches the end exactly.
  for (size_t at = tailSize - kEndSize + 1; at-- > 0;) {
    const uint8_t *end = tail.data() + at;
    // In a 100-byte tail without a comment, the first try matches at 78: 78 + 22 + 0 = 100.
    if (Read32(end) != kEndSignature || at + kEndSize + Read16(end + 20) != tailSize) continue;
    const uint32_t entries = Read16(end + 10);
    const uint32_t directorySize = Read32(end + 12), directoryOffset = Read32(end + 16);
    if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
      return std::nullopt;
    const uint64_t endOffset = size - tailSize + at;
    // Summed in 64 bits, as a 32-bit sum could wrap and pass; the directory must end before the
    // end record.
    if (directorySize > kMaxDirectory || uint64_t{directoryOffset} + directorySize > endOffset)
      return std::nullopt;
    std::vector<uint8_t> directory(directorySize);
    if (archive.ReadAt(directoryOffset, directory.data(), directory.size()) != int64_t{directorySize})
      return std::nullopt;
    size_t offset = 0;
    for (uint32_t n = 0; n < entries; ++n) {
      if (offset + kEntrySize > directory.size()) return std::nullopt;
      const uint8_t *entry = directory.data() + offset;
      if (Read32(entry) != kEntrySignature) return std::nullopt;
      const size_t nameLength = Read16(entry + 28);
      const size_t next = offset + kEntrySize + nameLength + Read16(entry + 30) + Read16(entry + 32);
      // Must precede the comparison: it keeps the name's view inside the buffer.
      if (next > directory.size()) return std::nullopt;
      if (std::string_view(reinterpret_cast<const char *>(entry + kEntrySize), nameLength) == name)
        return true;
      offset = next;
    }
    return false;
  }
  return std::nullopt;
}

}  // namespace sectex::host
