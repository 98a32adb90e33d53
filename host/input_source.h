// Where a document comes from (a path, bytes in memory or an open
// descriptor such as standard input) and how a job gets it: as a stream
// the reader can seek in, with the identity record and a name for messages.
#ifndef SECTEX_HOST_INPUT_SOURCE_H
#define SECTEX_HOST_INPUT_SOURCE_H

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/failure.h"
#include "host/file_streams.h"
#include "sectex/export.h"

namespace sectex::host {

class InputSource {
 public:
  // A file by its path; a FIFO or /dev/stdin is read like a pipe. Paths
  // convert implicitly, so that every caller that has one passes it as is.
  InputSource(std::filesystem::path path);
  InputSource(const char *path) : InputSource(std::filesystem::path(path)) {}
  InputSource(const std::string &path) : InputSource(std::filesystem::path(path)) {}

  // size bytes at data, which the caller keeps unchanged until the job ends.
  static InputSource Memory(const void *data, size_t size);
  // An open descriptor, read from its current offset to its end and never
  // closed; name is what messages call it ("" gives "descriptor N").
  static InputSource Descriptor(int fd, std::string name = {});
  // Descriptor 0, called "standard input".
  static InputSource StandardInput();

  enum class Kind { kPath, kMemory, kDescriptor };
  Kind kind() const { return kind_; }
  const std::filesystem::path &path() const { return path_; }  // kPath
  const void *data() const { return data_; }                   // kMemory
  size_t size() const { return size_; }                        // kMemory
  int descriptor() const { return fd_; }                       // kDescriptor

  // How messages name the input: its path (at most kMaxShownName bytes: a
  // longer one keeps its end behind "..."), "standard input", "<memory>".
  std::string DisplayName() const;
  static constexpr size_t kMaxShownName = 256;

 private:
  InputSource() = default;

  Kind kind_ = Kind::kPath;
  std::filesystem::path path_;
  const void *data_ = nullptr;
  size_t size_ = 0;
  int fd_ = -1;
  std::string name_;
};

// The input of one job: the stream handed to BeginJob, the identity record
// (path, size and format: the format is detected from the stream's first
// bytes, then from the path's extension) and the document's folder.
class JobInput {
 public:
  // Opens source. What cannot seek (a pipe, a terminal, a FIFO) is copied
  // first: into memory up to memoryLimit bytes, beyond that into a
  // temporary file in $TMPDIR that is unlinked at once. Inputs above
  // InputStream::kMaxSize bytes are refused. A copy stops when cancel is
  // set (seen between blocks and when a signal interrupts a read).
  Failure Open(const InputSource &source, uint64_t memoryLimit, const std::atomic<bool> *cancel = nullptr);

  sx_word *stream() { return stream_.object(); }
  InputStream &inputStream() { return stream_; }
  sx_word *identity() { return identity_.data(); }
  uint32_t format() const { return static_cast<uint32_t>(identity_[SX_IDENTITY_FORMAT]); }
  // Overrides the detected format: the user named the input's reader.
  void ForceFormat(uint32_t format) { identity_[SX_IDENTITY_FORMAT] = format; }
  // The absolute path of a path input, "" for the others: images named
  // beside the document are looked up in its folder.
  const std::string &documentPath() const { return documentPath_; }
  const std::string &displayName() const { return displayName_; }

 private:
  Failure OpenDescriptor(int fd, uint64_t memoryLimit, const std::atomic<bool> *cancel);
  Failure Copy(int fd, uint64_t memoryLimit, const std::atomic<bool> *cancel);

  InputStream stream_;
  std::array<sx_word, SX_IDENTITY_WORDS> identity_{};
  std::string documentPath_;
  std::string displayName_;
};

}  // namespace sectex::host

#endif
