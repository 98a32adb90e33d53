// The stream objects the host gives the module: the input document and the
// output files, each an array of words whose slots hold C entries.
#ifndef SECTEX_HOST_FILE_STREAMS_H
#define SECTEX_HOST_FILE_STREAMS_H

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/output_sink.h"
#include "sectex/converter.h"
#include "sectex/reader.h"

namespace sectex::host {

// The input document as the module's stream object: slots 8 ready, 9 read,
// 11 seek, 12 tell and 13 close. It reads bytes in memory or a descriptor
// that can be read at any offset (pread), between a start offset and a
// size; its own position serves the slots. The module may close it; the
// destructor closes it otherwise.
class InputStream {
 public:
  InputStream() = default;
  ~InputStream();
  InputStream(const InputStream &) = delete;
  InputStream &operator=(const InputStream &) = delete;

  // Bytes that the caller keeps unchanged while the stream is open.
  void OpenMemory(const void *data, size_t size);
  // size bytes of fd from offset start; the stream closes fd when it owns it.
  void OpenDescriptor(int fd, bool owned, uint64_t start, uint64_t size);
  // Bytes the stream keeps itself.
  void OpenCopy(std::vector<uint8_t> bytes);

  sx_word *object() { return words_.data(); }
  bool open() const { return open_; }
  uint64_t size() const { return size_; }
  // Up to size bytes at offset, the position untouched; -1 on error.
  int64_t ReadAt(uint64_t offset, void *buffer, size_t size) const;
  void Close();

  // The slots' offsets are 32-bit: no stream is larger.
  static constexpr uint64_t kMaxSize = INT32_MAX;

  // Called after each read with the bytes read so far, so that the host can
  // follow the reader; a false answer fails that read (to cancel the job).
  void ObserveReads(std::function<bool(uint64_t)> observer) { observer_ = std::move(observer); }

 private:
  friend struct InputStreamEntries;
  void Install();

  std::array<sx_word, SX_STREAM_WORDS + 1> words_{};
  bool open_ = false;
  const uint8_t *memory_ = nullptr;
  std::vector<uint8_t> copy_;
  int fd_ = -1;
  bool ownsFd_ = false;
  uint64_t start_ = 0;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
  uint64_t bytesRead_ = 0;
  std::function<bool(uint64_t)> observer_;
};

// An output file, written through word 2 with a buffer in front. It counts
// the bytes and UTF-8 characters written and remembers the first failure.
class OutputFile : public OutputSink {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // A new file (O_EXCL), an existing file written where it is (a device, a
  // FIFO: appended to), or an existing descriptor such as standard output.
  bool Create(const std::filesystem::path &path);
  bool OpenInPlace(const std::filesystem::path &path);
  void Attach(int fd);
  sx_word *object() override { return words_.data(); }

  using OutputSink::Write;
  void Write(const void *bytes, size_t count) override;
  // Flushes and closes (an attached descriptor stays open); false when any
  // write failed.
  bool Finish();

  int error() const override { return error_; }
  uint64_t bytes() const { return bytes_; }
  uint64_t characters() const { return characters_; }

 private:
  void Flush();
  void WriteAll(const char *bytes, size_t count);

  std::array<sx_word, 4> words_{};
  int fd_ = -1;
  bool owned_ = false;
  int error_ = 0;
  uint64_t bytes_ = 0;
  uint64_t characters_ = 0;
  std::vector<char> buffer_;
};

}  // namespace sectex::host

#endif
