/*
 * Opens a job's document, whatever it comes from, as one stream that can be read at any offset. An
 * InputSource only describes the origin; JobInput::Open turns it into the stream and then fills
 * the identity words with path, size and format. Regular files are read in place, while pipes and
 * devices are first copied to memory or, past a limit, to a temporary file. Each descriptor has
 * one owner at a time, and every failure path closes it.
 */
#include "host/input_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/reader_lookup.h"

namespace sectex::host {
namespace {

constexpr size_t kCopyBlock = 64 * 1024;

Failure InputFailure(int error) {
  if (error == ENOENT) return {FailureKind::kInput, "no such file"};
  if (error == EISDIR) return {FailureKind::kInput, "is a directory, not a document"};
  return {FailureKind::kInput, std::string("cannot be opened: ") + std::strerror(error)};
}

Failure TooLarge() { return {FailureKind::kInput, "is larger than 2 GiB, more than a document may be"}; }

std::string TempDirectory() {
  const char *dir = std::getenv("TMPDIR");
  // A relative TMPDIR, or one this process cannot write to and enter, is passed over for /tmp.
  if (dir && dir[0] == '/' && access(dir, W_OK | X_OK) == 0) return dir;
  return "/tmp";
}

// A temporary file that no name leads to: it goes when its descriptor does.
int AnonymousTempFile() {
  std::string path = TempDirectory() + "/sectex-input-XXXXXX";
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

bool WriteAll(int fd, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t wrote = write(fd, bytes, count);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    count -= static_cast<size_t>(wrote);
  }
  return true;
}

// At most max bytes of text: "..." and its end, which names the file,
// starting on a character boundary.
std::string Shortened(const std::string &text, size_t max) {
  // max must be at least 3, for the dots. With 300 bytes and a max of 100, the cut starts at byte
  // 203 and keeps 97; skipping a split character can only shorten that.
  if (text.size() <= max) return text;
  size_t start = text.size() - (max - 3);
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "..." + text.substr(start);
}

}  // namespace

InputSource::InputSource(std::filesystem::path path) : path_(std::move(path)) {}

// Only the pointer is kept, here and later in the stream, so the caller's bytes must outlive the
// job's reading.
InputSource InputSource::Memory(const void *data, size_t size) {
  InputSource source;
  source.kind_ = Kind::kMemory;
  source.data_ = data;
  source.size_ = size;
  return source;
}

InputSource InputSource::Descriptor(int fd, std::string name) {
  InputSource source;
  source.kind_ = Kind::kDescriptor;
  source.fd_ = fd;
  source.name_ = name.empty() ? "descriptor " + std::to_string(fd) : std::move(name);
  return source;
}

InputSource InputSource::StandardInput() { return Descriptor(STDIN_FILENO, "standard input"); }

std::string InputSource::DisplayName() const {
  switch (kind_) {
    case Kind::kMemory:
      return "<memory>";
    case Kind::kDescriptor:
      return Shortened(name_, kMaxShownName);
    case Kind::kPath:
      break;
  }
  return Shortened(path_.string(), kMaxShownName);
}

// May be called again for another source: the old path and identity are cleared first. The
// identity is filled only after the stream has opened, since its size and format come from the
// stream.
Failure JobInput::Open(const InputSource &source, uint64_t memoryLimit, const std::atomic<bool> *cancel) {
  displayName_ = source.DisplayName();
  documentPath_.clear();
  identity_ = {};
  Failure failure;
  switch (source.kind()) {
    case InputSource::Kind::kMemory:
      if (source.size() > InputStream::kMaxSize) return TooLarge();
      stream_.OpenMemory(source.data(), source.size());
      break;
    case InputSource::Kind::kDescriptor: {
      // The stream closes what it owns, so it gets a duplicate and the caller's descriptor stays
      // open. Both share one file offset, which is how reading starts where the caller stood.
      const int fd = fcntl(source.descriptor(), F_DUPFD_CLOEXEC, 0);
      if (fd < 0) return InputFailure(errno);
      failure = OpenDescriptor(fd, memoryLimit, cancel);
      break;
    }
    case InputSource::Kind::kPath: {
      const std::filesystem::path &path = source.path();
      const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return InputFailure(errno);
      failure = OpenDescriptor(fd, memoryLimit, cancel);
      std::error_code error;
      documentPath_ = std::filesystem::absolute(path, error).string();
      if (error) documentPath_ = path.string();
      break;
    }
  }
  if (failure) return failure;
  // The word points into documentPath_, so it is valid only while this object lives and until the
  // next Open. Memory and descriptors have no path and give 0.
  identity_[SX_IDENTITY_PATH] = documentPath_.empty() ? 0 : reinterpret_cast<sx_word>(documentPath_.c_str());
  identity_[SX_IDENTITY_SIZE] = static_cast<sx_word>(stream_.size());
  identity_[SX_IDENTITY_FORMAT] = DetectFormat(
      stream_, source.kind() == InputSource::Kind::kPath ? source.path() : std::filesystem::path());
  return {};
}

// Takes fd over: a regular file is read in place from its current offset,
// anything else is copied.
Failure JobInput::OpenDescriptor(int fd, uint64_t memoryLimit, const std::atomic<bool> *cancel) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return InputFailure(error);
  }
  if (S_ISDIR(info.st_mode)) {
    close(fd);
    return InputFailure(EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    Failure failure = Copy(fd, memoryLimit, cancel);
    close(fd);
    return failure;
  }
  const off_t start = lseek(fd, 0, SEEK_CUR);
  // A file of 1000 bytes at offset 200 gives begin 200 and size 800. At offset 1000, or when lseek
  // fails with -1, begin is 0 and the whole file is read.
  const uint64_t begin = start > 0 && start < info.st_size ? static_cast<uint64_t>(start) : 0;
  const uint64_t size = static_cast<uint64_t>(info.st_size) - begin;
  if (size > InputStream::kMaxSize) {
    close(fd);
    return TooLarge();
  }
  // From here the stream owns fd, so this path must not close it.
  stream_.OpenDescriptor(fd, true, begin, size);
  return {};
}

// Reads fd to its end into memory, moving to an unlinked temporary file
// once the bytes pass memoryLimit.
Failure JobInput::Copy(int fd, uint64_t memoryLimit, const std::atomic<bool> *cancel) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> block(kCopyBlock);
  int temp = -1;
  uint64_t total = 0;
  auto fail = [&](Failure failure) {
    if (temp >= 0) close(temp);
    return failure;
  };
  for (;;) {
    // Checked before each read, and again after a signal interrupts one, so a cancel that arrives
    // while a pipe is silent is noticed.
    if (cancel && cancel->load()) return fail({FailureKind::kCancelled, "cancelled"});
    const ssize_t got = read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail({FailureKind::kInput, std::string("cannot be read: ") + std::strerror(errno)});
    if (got == 0) break;
    const auto count = static_cast<size_t>(got);
    total += count;
    if (total > InputStream::kMaxSize) return fail(TooLarge());
    // With a limit of 100000, a first block of 65536 stays in memory. A second would make 131072,
    // so the first is written to the file and the second follows it below. Once temp is open,
    // memory is not used again.
    if (temp < 0 && bytes.size() + count > memoryLimit) {
      temp = AnonymousTempFile();
      if (temp < 0 || !WriteAll(temp, bytes.data(), bytes.size())) {
        return fail({FailureKind::kInput, std::string("cannot be copied to a temporary file in ") +
                                              TempDirectory() + ": " + std::strerror(errno)});
      }
      bytes = {};
    }
    if (temp < 0) {
      bytes.insert(bytes.end(), block.begin(), block.begin() + got);
    } else if (!WriteAll(temp, block.data(), count)) {
      return fail({FailureKind::kInput, std::string("cannot be copied to a temporary file in ") +
                                            TempDirectory() + ": " + std::strerror(errno)});
    }
  }
  if (temp >= 0) {
    // The start is given as 0 because the writes left the file's offset at its end.
    stream_.OpenDescriptor(temp, true, 0, total);
  } else {
    stream_.OpenCopy(std::move(bytes));
  }
  return {};
}

}  // namespace sectex::host
