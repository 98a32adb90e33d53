// The stream objects the host gives the module: the input document and the
// output files, each an array of words whose slots hold C entries.
#ifndef SECTEX_HOST_FILE_STREAMS_H
#define SECTEX_HOST_FILE_STREAMS_H

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sectex/converter.h"
#include "sectex/reader.h"

namespace sectex::host {

// The input document, read-only: slots 8 ready, 9 read, 11 seek, 12 tell and
// 13 close. The module may close it; the destructor closes it otherwise.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;

  // False with errno set when the file cannot be opened.
  bool Open(const std::filesystem::path &path);
  sx_word *object() { return words_.data(); }
  void Close();

  // Called after each read with the bytes read so far, so that the host can
  // follow the reader; a false answer fails that read (to cancel the job).
  void ObserveReads(std::function<bool(uint64_t)> observer) { observer_ = std::move(observer); }

 private:
  friend struct InputFileEntries;
  std::array<sx_word, SX_STREAM_WORDS + 1> words_{};
  int fd_ = -1;
  uint64_t bytesRead_ = 0;
  std::function<bool(uint64_t)> observer_;
};

// An output file, written through word 2 with a buffer in front. It counts
// the bytes and UTF-8 characters written and remembers the first failure.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  // A new file (O_EXCL), or an existing descriptor such as standard output.
  bool Create(const std::filesystem::path &path);
  void Attach(int fd);
  sx_word *object() { return words_.data(); }

  void Write(const void *bytes, size_t count);
  void Write(const std::string &text) { Write(text.data(), text.size()); }
  // Flushes and closes (an attached descriptor stays open); false when any
  // write failed.
  bool Finish();

  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  uint64_t bytes() const { return bytes_; }
  uint64_t characters() const { return characters_; }

 private:
  void Flush();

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
