// Inflating a deflated part on a thread of its own, ahead of the parser.
// The caller's thread reads the part's compressed bytes through the package,
// so that the host's input stream is only ever called on that thread, and
// hands them over in blocks; the inflating thread fills a bounded ring of
// buffers, which the caller takes in order. At most kBlocks compressed and
// kBlocks inflated blocks are in flight. The thread is joined when the
// object goes, whatever state the part is in.
#ifndef SECTEX_READER_KIT_INFLATE_THREAD_H
#define SECTEX_READER_KIT_INFLATE_THREAD_H

#include <zip.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "readers/common/package.h"

namespace kit {

class InflateThread {
 public:
  // Null when the entry is not deflated or the thread cannot start: the
  // caller then inflates on its own thread.
  static std::unique_ptr<InflateThread> Start(const Package &package, zip_uint64_t index);
  ~InflateThread();
  InflateThread(const InflateThread &) = delete;
  InflateThread &operator=(const InflateThread &) = delete;

  // The next inflated bytes, empty at the end; valid until the next call.
  // Throws ReaderError on damage or a failed read.
  std::string_view Next();
  // The inflated size the directory declares.
  uint64_t size() const { return size_; }

  static constexpr size_t kBlocks = 4;
  static constexpr size_t kCompressedBlock = 64 * 1024;
  static constexpr size_t kInflatedBlock = 256 * 1024;

 private:
  struct Block {
    std::vector<char> bytes;
    size_t size = 0;
  };

  InflateThread(zip_file_t *raw, uint64_t size, uint32_t crc, bool checkCrc);
  void Run();
  void Inflate();
  void Fail(int32_t code);
  bool ReadCompressed(std::unique_lock<std::mutex> &lock);

  zip_file_t *raw_;  // the compressed bytes; read on the caller's thread only
  const uint64_t size_;
  const uint32_t crc_;
  const bool checkCrc_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block> freeCompressed_, freeInflated_;
  std::deque<Block> compressed_, inflated_;
  bool compressedEnd_ = false;  // every compressed byte was handed over
  bool finished_ = false;       // the thread inflated the whole part
  bool stop_ = false;           // the caller is going
  int32_t error_ = 0;
  Block current_;  // the block the caller reads, outside both rings
  std::thread thread_;
};

}  // namespace kit

#endif
