/*
 * Lets the module read its input and write its output through arrays of words that hold C function
 * pointers. A spare word in each array leads back to the C++ object: the C entries fetch it there
 * and call the object's methods. Input comes from borrowed memory, a kept copy or a descriptor,
 * and all three end in ReadAt. Output gathers in a buffer that reaches the descriptor through
 * WriteAll, and the first error stops all later writing until Finish reports it.
 */
#include "host/file_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/utf8_count.h"

namespace sectex::host {
namespace {

constexpr size_t kOutputBuffer = 64 * 1024;

}  // namespace

// A friend of InputStream, so that the plain C functions below can reach its private position and
// state.
struct InputStreamEntries {
  static InputStream &Of(sx_word *stream) {
    return *reinterpret_cast<InputStream *>(stream[SX_STREAM_WORDS]);
  }
  static int32_t Ready(sx_word *stream) { return Of(stream).open_ ? 1 : 0; }
  static int32_t Read(sx_word *stream, void *buffer, int32_t size) {
    InputStream &in = Of(stream);
    if (!in.open_ || size < 0 || (!buffer && size > 0)) return -1;
    const int64_t got = in.ReadAt(in.position_, buffer, static_cast<size_t>(size));
    if (got < 0) return -1;
    in.position_ += static_cast<uint64_t>(got);
    in.bytesRead_ += static_cast<uint64_t>(got);
    // The position and the count have already moved when the observer refuses, so a refused read
    // is not undone.
    if (in.observer_ && !in.observer_(in.bytesRead_)) return -1;
    return static_cast<int32_t>(got);
  }
  static int32_t Seek(sx_word *stream, int32_t offset, int32_t origin) {
    InputStream &in = Of(stream);
    const int64_t base = origin == 2   ? static_cast<int64_t>(in.size_)
                         : origin == 1 ? static_cast<int64_t>(in.position_)
                                       : 0;
    // The sum is made in 64 bits so that it cannot overflow. In a stream of 100 bytes, origin 2
    // with offset -10 gives 90; offset 1 gives 101, which is refused and leaves the position
    // alone. The end itself, 100, is allowed.
    const int64_t target = base + offset;
    if (!in.open_ || target < 0 || target > static_cast<int64_t>(in.size_)) return -1;
    in.position_ = static_cast<uint64_t>(target);
    return 0;
  }
  static int32_t Tell(sx_word *stream) {
    InputStream &in = Of(stream);
    return in.open_ ? static_cast<int32_t>(in.position_) : -1;
  }
  static void Close(sx_word *stream) { Of(stream).Close(); }
};

extern "C" {
static int32_t InputReady(sx_word *s) { return InputStreamEntries::Ready(s); }
static int32_t InputRead(sx_word *s, void *buffer, int32_t size) {
  return InputStreamEntries::Read(s, buffer, size);
}
static int32_t InputSeek(sx_word *s, int32_t offset, int32_t origin) {
  return InputStreamEntries::Seek(s, offset, origin);
}
static int32_t InputTell(sx_word *s) { return InputStreamEntries::Tell(s); }
static void InputClose(sx_word *s) { InputStreamEntries::Close(s); }

static int32_t OutputWrite(sx_word *stream, const void *bytes, int32_t count) {
  if (count <= 0 || !bytes) return 0;
  // No exception may pass into the C caller, and growing the buffer can throw. A full count means
  // that the bytes were accepted, perhaps only into the buffer, so a disk error may show up in a
  // later call or in Finish.
  try {
    auto *file = reinterpret_cast<OutputFile *>(stream[3]);
    file->Write(bytes, static_cast<size_t>(count));
    return file->failed() ? 0 : count;
  } catch (...) {
    return 0;
  }
}
}  // extern "C"

InputStream::~InputStream() { Close(); }

void InputStream::Install() {
  words_[SX_STREAM_READY] = reinterpret_cast<sx_word>(InputReady);
  words_[SX_STREAM_READ] = reinterpret_cast<sx_word>(InputRead);
  words_[SX_STREAM_SEEK] = reinterpret_cast<sx_word>(InputSeek);
  words_[SX_STREAM_TELL] = reinterpret_cast<sx_word>(InputTell);
  words_[SX_STREAM_CLOSE] = reinterpret_cast<sx_word>(InputClose);
  // The word after the module's own slots holds the object's address, which is why the stream must
  // not be copied.
  words_[SX_STREAM_WORDS] = reinterpret_cast<sx_word>(this);
  position_ = 0;
  bytesRead_ = 0;
  open_ = true;
}

void InputStream::OpenMemory(const void *data, size_t size) {
  Close();
  memory_ = static_cast<const uint8_t *>(data);
  size_ = size;
  Install();
}

void InputStream::OpenDescriptor(int fd, bool owned, uint64_t start, uint64_t size) {
  Close();
  fd_ = fd;
  ownsFd_ = owned;
  start_ = start;
  size_ = size;
  Install();
}

void InputStream::OpenCopy(std::vector<uint8_t> bytes) {
  Close();
  copy_ = std::move(bytes);
  memory_ = copy_.data();
  size_ = copy_.size();
  Install();
}

int64_t InputStream::ReadAt(uint64_t offset, void *buffer, size_t size) const {
  if (!open_ || offset > size_) return -1;
  // With 100 bytes in the stream, 64 asked for at offset 90 become 10; at offset 100 the answer is
  // 0, the end.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
  // An empty stream leaves here, so a null memory_ with size 0 does not fall through to pread
  // without a descriptor.
  if (count == 0) return 0;
  if (memory_) {
    std::memcpy(buffer, memory_ + offset, count);
    return static_cast<int64_t>(count);
  }
  ssize_t got;
  do {
    // pread leaves the descriptor's own offset alone, which matters when it is shared with a
    // duplicate. It may return fewer bytes than asked.
    got = pread(fd_, buffer, count, static_cast<off_t>(start_ + offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

// May be called repeatedly: the descriptor is forgotten once closed. The slots stay filled but
// answer as closed, since they check open_.
void InputStream::Close() {
  if (ownsFd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  memory_ = nullptr;
  copy_ = {};
  size_ = position_ = start_ = 0;
  open_ = false;
}

OutputFile::OutputFile() {
  words_[SX_OUTPUT_WRITE] = reinterpret_cast<sx_word>(OutputWrite);
  words_[3] = reinterpret_cast<sx_word>(this);
  buffer_.reserve(kOutputBuffer);
}

OutputFile::~OutputFile() {
  // Buffered bytes are not flushed here; without Finish they are lost.
  if (owned_ && fd_ >= 0) close(fd_);
}

bool OutputFile::Create(const std::filesystem::path &path) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  owned_ = fd_ >= 0;
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

bool OutputFile::OpenInPlace(const std::filesystem::path &path) {
  // O_NOCTTY keeps a terminal opened as output from becoming the process's controlling terminal.
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
  owned_ = fd_ >= 0;
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

void OutputFile::Attach(int fd) {
  fd_ = fd;
  owned_ = false;
}

// Whole buffers of kOutputBuffer bytes go to the file, one write call each;
// a write at least that large with nothing buffered goes straight through.
void OutputFile::Write(const void *bytes, size_t count) {
  if (error_ != 0 || fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return;
  }
  const auto *p = static_cast<const char *>(bytes);
  characters_ += CountUtf8Characters(p, count);
  bytes_ += count;
  while (count > 0) {
    if (buffer_.empty() && count >= kOutputBuffer) {
      WriteAll(p, count);
      return;
    }
    // With 60000 bytes buffered, a write of 10000 takes 5536 to fill the 65536, flushes, and
    // leaves 4464 in the buffer.
    const size_t take = std::min(count, kOutputBuffer - buffer_.size());
    buffer_.insert(buffer_.end(), p, p + take);
    p += take;
    count -= take;
    if (buffer_.size() == kOutputBuffer) Flush();
  }
}

void OutputFile::WriteAll(const char *bytes, size_t count) {
  size_t done = 0;
  while (error_ == 0 && done < count) {
    const ssize_t wrote = write(fd_, bytes + done, count - done);
    if (wrote < 0 && errno == EINTR) continue;
    // A write that moves nothing counts as EIO, since retrying it could loop forever.
    if (wrote <= 0) {
      error_ = wrote < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
}

void OutputFile::Flush() {
  WriteAll(buffer_.data(), buffer_.size());
  buffer_.clear();
}

bool OutputFile::Finish() {
  if (fd_ >= 0) {
    Flush();
    // close can report a write error that was held back, so its result counts, but it does not
    // replace an earlier error.
    if (owned_ && close(fd_) != 0 && error_ == 0) error_ = errno;
  }
  fd_ = -1;
  return error_ == 0;
}

}  // namespace sectex::host
