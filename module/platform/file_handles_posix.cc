// The file layer's handle level on POSIX calls. The handle is the file
// descriptor. errno keeps the system's value: its numbers for a missing path
// (2), no memory (12), no permission (13) and an existing file (17) are the
// ones the layer promises. Offsets are 64-bit on every build
// (_FILE_OFFSET_BITS=64).
#ifndef _WIN32

#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "module/platform/file_layer.h"

static_assert(sizeof(off_t) == 8, "the spool needs 64-bit file offsets");

namespace sectex {
namespace {

// One read or write call moves at most this much, so the count fits ssize_t on 32-bit builds.
constexpr uint32_t kMaxTransfer = 1u << 30;
// Spans per readv or writev call: the system's IOV_MAX up to 256 (the
// least that POSIX allows is 16).
#ifdef IOV_MAX
constexpr uint32_t kMaxVectors = IOV_MAX < 256 ? IOV_MAX : 256;
#else
constexpr uint32_t kMaxVectors = 16;
#endif

// Moves the spans with readv or writev, kMaxVectors at a time, resuming
// after short transfers. The callers keep the spans small enough that one
// call's total fits ssize_t.
template <class Transfer>
int64_t TransferSpans(const FileSpan *spans, uint32_t count, Transfer transfer) {
  iovec vectors[kMaxVectors];
  uint64_t done = 0;
  uint32_t first = 0;
  uint32_t skip = 0;  // bytes of spans[first] already moved
  while (first < count) {
    int used = 0;
    for (uint32_t s = first; s < count && used < static_cast<int>(kMaxVectors); ++s, ++used) {
      const uint32_t offset = s == first ? skip : 0;
      vectors[used].iov_base = static_cast<char *>(spans[s].data) + offset;
      vectors[used].iov_len = spans[s].size - offset;
    }
    const ssize_t moved = transfer(vectors, used);
    if (moved < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (moved == 0) {
      if (spans[first].size == skip) {  // an empty span moves nothing
        ++first;
        skip = 0;
        continue;
      }
      break;  // end of file, or a device that takes nothing
    }
    done += static_cast<uint64_t>(moved);
    uint64_t left = static_cast<uint64_t>(moved);
    while (first < count && left >= spans[first].size - skip) {
      left -= spans[first].size - skip;
      skip = 0;
      ++first;
    }
    skip += static_cast<uint32_t>(left);
  }
  return static_cast<int64_t>(done);
}

int32_t PosixFlags(int32_t flags) {
  int32_t result = O_CLOEXEC;
  if (flags & OPEN_WRONLY)
    result |= O_WRONLY;
  else if (flags & OPEN_RDWR)
    result |= O_RDWR;
  else
    result |= O_RDONLY;
  if (flags & OPEN_CREAT) {
    result |= O_CREAT;
    if (flags & OPEN_EXCL) result |= O_EXCL;
  }
  if (flags & OPEN_TRUNC) result |= O_TRUNC;
  return result;
}

}  // namespace

FileHandle SysOpen(const char *name, int32_t flags) {
  if (!name) {
    errno = EINVAL;
    return kNoFile;
  }
  int fd;
  do {
    fd = open(name, PosixFlags(flags), 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kNoFile;
  // A temporary file goes when its last descriptor closes: drop its name now.
  if (flags & OPEN_TEMPORARY) unlink(name);
  return fd;
}

int64_t SysRead(FileHandle file, void *buffer, uint32_t count) {
  auto *bytes = static_cast<char *>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t step = count - done < kMaxTransfer ? count - done : kMaxTransfer;
    const ssize_t got = read(static_cast<int>(file), bytes + done, step);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (got == 0) break;  // end of file
    done += static_cast<uint32_t>(got);
  }
  return done;
}

int64_t SysWrite(FileHandle file, const void *buffer, uint32_t count) {
  const auto *bytes = static_cast<const char *>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t step = count - done < kMaxTransfer ? count - done : kMaxTransfer;
    const ssize_t put = write(static_cast<int>(file), bytes + done, step);
    if (put < 0) {
      if (errno == EINTR) continue;
      return done ? static_cast<int64_t>(done) : -1;
    }
    if (put == 0) break;
    done += static_cast<uint32_t>(put);
  }
  return done;
}

int64_t SysWriteSpans(FileHandle file, const FileSpan *spans, uint32_t count) {
  return TransferSpans(spans, count, [file](const iovec *vectors, int used) {
    return writev(static_cast<int>(file), vectors, used);
  });
}

int64_t SysReadSpans(FileHandle file, const FileSpan *spans, uint32_t count) {
  return TransferSpans(spans, count, [file](const iovec *vectors, int used) {
    return readv(static_cast<int>(file), vectors, used);
  });
}

int64_t SysSeek(FileHandle file, int64_t offset, int32_t origin) {
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  const off_t position = lseek(static_cast<int>(file), static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int32_t SysClose(FileHandle file) {
  // close is not retried on EINTR: the descriptor is gone either way on Linux.
  return close(static_cast<int>(file)) == 0 ? 0 : -1;
}

}  // namespace sectex

#endif
