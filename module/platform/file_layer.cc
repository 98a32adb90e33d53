// The file layer's stream level: mode strings and item counts over the
// handle level of the platform.
#include "module/platform/file_layer.h"

#include <cstring>

namespace sectex {

int32_t FileModeFlags(const char *mode) {
  if (!mode) return 0;
  const bool update = std::strrchr(mode, '+') != nullptr;
  // 'D', as in the C runtime of Windows: a temporary file, gone with its
  // last handle (on POSIX it loses its name at once).
  const int32_t temporary = std::strchr(mode, 'D') ? OPEN_TEMPORARY : 0;
  switch (mode[0]) {
    case 'a':
      return OPEN_CREAT | OPEN_APPEND | (update ? OPEN_RDWR : OPEN_WRONLY) | temporary;
    case 'r':
      return (update ? OPEN_RDWR : 0) | temporary;
    case 'w':
      return OPEN_CREAT | OPEN_TRUNC | (update ? OPEN_RDWR : OPEN_WRONLY) | temporary;
    default:
      return 0;
  }
}

FileHandle FileOpen(const char *name, const char *mode) { return SysOpen(name, FileModeFlags(mode)); }

uint32_t FileRead(FileHandle file, void *buffer, uint32_t itemSize, uint32_t itemCount) {
  const uint64_t bytes = static_cast<uint64_t>(itemSize) * itemCount;
  if (itemSize == 0 || bytes > UINT32_MAX) return 0;
  const int64_t got = SysRead(file, buffer, static_cast<uint32_t>(bytes));
  return got < 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(got) / itemSize);
}

uint32_t FileWrite(FileHandle file, const void *buffer, uint32_t itemSize, uint32_t itemCount) {
  const uint64_t bytes = static_cast<uint64_t>(itemSize) * itemCount;
  if (itemSize == 0 || bytes > UINT32_MAX) return 0;
  const int64_t put = SysWrite(file, buffer, static_cast<uint32_t>(bytes));
  return put < 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(put) / itemSize);
}

int32_t FileSeek(FileHandle file, int64_t offset, int32_t origin) {
  return SysSeek(file, offset, origin) < 0 ? -1 : 0;
}

void FileClose(FileHandle file) { SysClose(file); }

}  // namespace sectex
