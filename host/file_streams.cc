#include "host/file_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace sectex::host {
namespace {

constexpr size_t kOutputBuffer = 64 * 1024;

}  // namespace

struct InputFileEntries {
  static InputFile &Of(sx_word *stream) { return *reinterpret_cast<InputFile *>(stream[SX_STREAM_WORDS]); }
  static int32_t Ready(sx_word *stream) { return Of(stream).fd_ >= 0 ? 1 : 0; }
  static int32_t Read(sx_word *stream, void *buffer, int32_t size) {
    InputFile &file = Of(stream);
    if (file.fd_ < 0 || size < 0 || (!buffer && size > 0)) return -1;
    ssize_t got;
    do {
      got = read(file.fd_, buffer, static_cast<size_t>(size));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    file.bytesRead_ += static_cast<uint64_t>(got);
    if (file.observer_ && !file.observer_(file.bytesRead_)) return -1;
    return static_cast<int32_t>(got);
  }
  static int32_t Seek(sx_word *stream, int32_t offset, int32_t origin) {
    InputFile &file = Of(stream);
    const int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
    if (file.fd_ < 0 || lseek(file.fd_, offset, whence) < 0) return -1;
    return 0;
  }
  static int32_t Tell(sx_word *stream) {
    InputFile &file = Of(stream);
    const off_t position = file.fd_ < 0 ? -1 : lseek(file.fd_, 0, SEEK_CUR);
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
  }
  static void Close(sx_word *stream) { Of(stream).Close(); }
};

extern "C" {
static int32_t InputReady(sx_word *s) { return InputFileEntries::Ready(s); }
static int32_t InputRead(sx_word *s, void *buffer, int32_t size) {
  return InputFileEntries::Read(s, buffer, size);
}
static int32_t InputSeek(sx_word *s, int32_t offset, int32_t origin) {
  return InputFileEntries::Seek(s, offset, origin);
}
static int32_t InputTell(sx_word *s) { return InputFileEntries::Tell(s); }
static void InputClose(sx_word *s) { InputFileEntries::Close(s); }

static int32_t OutputWrite(sx_word *stream, const void *bytes, int32_t count) {
  if (count <= 0 || !bytes) return 0;
  try {
    auto *file = reinterpret_cast<OutputFile *>(stream[3]);
    file->Write(bytes, static_cast<size_t>(count));
    return file->failed() ? 0 : count;
  } catch (...) {
    return 0;
  }
}
}  // extern "C"

InputFile::~InputFile() { Close(); }

bool InputFile::Open(const std::filesystem::path &path) {
  Close();
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  bytesRead_ = 0;
  words_[SX_STREAM_READY] = reinterpret_cast<sx_word>(InputReady);
  words_[SX_STREAM_READ] = reinterpret_cast<sx_word>(InputRead);
  words_[SX_STREAM_SEEK] = reinterpret_cast<sx_word>(InputSeek);
  words_[SX_STREAM_TELL] = reinterpret_cast<sx_word>(InputTell);
  words_[SX_STREAM_CLOSE] = reinterpret_cast<sx_word>(InputClose);
  words_[SX_STREAM_WORDS] = reinterpret_cast<sx_word>(this);
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

OutputFile::OutputFile() {
  words_[SX_OUTPUT_WRITE] = reinterpret_cast<sx_word>(OutputWrite);
  words_[3] = reinterpret_cast<sx_word>(this);
  buffer_.reserve(kOutputBuffer);
}

OutputFile::~OutputFile() {
  if (owned_ && fd_ >= 0) close(fd_);
}

bool OutputFile::Create(const std::filesystem::path &path) {
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  owned_ = fd_ >= 0;
  if (fd_ < 0) error_ = errno;
  return fd_ >= 0;
}

void OutputFile::Attach(int fd) {
  fd_ = fd;
  owned_ = false;
}

void OutputFile::Write(const void *bytes, size_t count) {
  if (error_ != 0 || fd_ < 0) {
    if (error_ == 0) error_ = EBADF;
    return;
  }
  const auto *p = static_cast<const unsigned char *>(bytes);
  for (size_t i = 0; i < count; ++i) characters_ += (p[i] & 0xC0) != 0x80;
  bytes_ += count;
  if (buffer_.size() + count > kOutputBuffer) Flush();
  if (count >= kOutputBuffer) {
    buffer_.assign(p, p + count);
    Flush();
  } else {
    buffer_.insert(buffer_.end(), p, p + count);
  }
}

void OutputFile::Flush() {
  size_t done = 0;
  while (error_ == 0 && done < buffer_.size()) {
    const ssize_t wrote = write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error_ = wrote < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  buffer_.clear();
}

bool OutputFile::Finish() {
  if (fd_ >= 0) {
    Flush();
    if (owned_ && close(fd_) != 0 && error_ == 0) error_ = errno;
  }
  fd_ = -1;
  return error_ == 0;
}

}  // namespace sectex::host
