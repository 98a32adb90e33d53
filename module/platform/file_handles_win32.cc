// The file layer's handle level on Win32 calls. The handle is the file
// HANDLE; INVALID_HANDLE_VALUE is the all-ones "no file". errno receives the
// Win32 error code, four of which are translated to their C numbers. Seeks
// use 64-bit positions, so spool files may pass 2 GiB here too.
#ifdef _WIN32

#include <windows.h>

#include <cerrno>

#include "module/platform/file_layer.h"

namespace sectex {
namespace {

void SetErrnoFromLastError() {
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
      errno = ENOMEM;
      break;
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_FILE_EXISTS:
      errno = EEXIST;
      break;
    default:
      errno = static_cast<int>(code);
  }
}

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

DWORD Disposition(int32_t flags) {
  const bool create = flags & OPEN_CREAT;
  if (create && (flags & OPEN_EXCL)) return CREATE_NEW;
  if (create && (flags & OPEN_TRUNC)) return CREATE_ALWAYS;
  if (create) return OPEN_ALWAYS;
  if (flags & OPEN_TRUNC) return TRUNCATE_EXISTING;
  return OPEN_EXISTING;
}

}  // namespace

FileHandle SysOpen(const char *name, int32_t flags) {
  DWORD access = GENERIC_READ;
  if (flags & OPEN_WRONLY)
    access = GENERIC_WRITE;
  else if (flags & OPEN_RDWR)
    access = GENERIC_READ | GENERIC_WRITE;
  // Every supported Windows is of the NT family, which can share deletion.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD attributes = static_cast<DWORD>(flags) & 0xFF000000u;
  if (flags & OPEN_TEMPORARY) attributes |= FILE_FLAG_DELETE_ON_CLOSE;
  HANDLE file = CreateFileA(name, access, share, nullptr, Disposition(flags), attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return kNoFile;
  }
  return reinterpret_cast<FileHandle>(file);
}

int64_t SysRead(FileHandle file, void *buffer, uint32_t count) {
  DWORD done = 0;
  if (!ReadFile(AsHandle(file), buffer, count, &done, nullptr)) {
    SetErrnoFromLastError();
    return -1;
  }
  return done;
}

int64_t SysWrite(FileHandle file, const void *buffer, uint32_t count) {
  DWORD done = 0;
  if (!WriteFile(AsHandle(file), buffer, count, &done, nullptr)) {
    SetErrnoFromLastError();
    return -1;
  }
  return done;
}

// Win32 has no gathering calls for ordinary files: one call per span.
int64_t SysWriteSpans(FileHandle file, const FileSpan *spans, uint32_t count) {
  int64_t done = 0;
  for (uint32_t s = 0; s < count; ++s) {
    const int64_t put = SysWrite(file, spans[s].data, spans[s].size);
    if (put < 0) return done ? done : -1;
    done += put;
    if (put < spans[s].size) break;
  }
  return done;
}

int64_t SysReadSpans(FileHandle file, const FileSpan *spans, uint32_t count) {
  int64_t done = 0;
  for (uint32_t s = 0; s < count; ++s) {
    const int64_t got = SysRead(file, spans[s].data, spans[s].size);
    if (got < 0) return done ? done : -1;
    done += got;
    if (got < spans[s].size) break;
  }
  return done;
}

int64_t SysSeek(FileHandle file, int64_t offset, int32_t origin) {
  if (origin < 0 || origin > 2) {
    errno = EINVAL;
    return -1;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  // The origins 0, 1 and 2 are FILE_BEGIN, FILE_CURRENT and FILE_END.
  if (!SetFilePointerEx(AsHandle(file), distance, &position, static_cast<DWORD>(origin))) {
    SetErrnoFromLastError();
    return -1;
  }
  return position.QuadPart;
}

int32_t SysClose(FileHandle file) {
  if (CloseHandle(AsHandle(file))) return 0;
  errno = static_cast<int>(GetLastError());  // a failed close keeps the system code as it is
  return -1;
}

}  // namespace sectex

#endif
