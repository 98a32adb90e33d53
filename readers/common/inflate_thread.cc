#include "readers/common/inflate_thread.h"

#include <zlib.h>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <new>
#include <system_error>
#include <utility>

#include "readers/common/reader_error.h"
#include "sectex/reader.h"

namespace kit {
namespace {

// The thread takes no signals: they stay with the host's threads, which
// installed the handlers and expect them in the order they were sent.
template <class Body>
std::thread StartWithSignalsBlocked(Body body) {
#ifdef _WIN32
  return std::thread(std::move(body));
#else
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);  // the new thread inherits the mask
  struct Restore {
    sigset_t &mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
  } restore{previous};
  return std::thread(std::move(body));
#endif
}

}  // namespace

std::unique_ptr<InflateThread> InflateThread::Start(const Package &package, zip_uint64_t index) {
  zip_stat_t stat;
  if (zip_stat_index(package.archive(), index, 0, &stat) != 0) return nullptr;
  const bool deflated = (stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method == ZIP_CM_DEFLATE;
  if (!deflated || !(stat.valid & ZIP_STAT_SIZE)) return nullptr;
  zip_file_t *raw = zip_fopen_index(package.archive(), index, ZIP_FL_COMPRESSED);
  if (!raw) return nullptr;
  try {
    return std::unique_ptr<InflateThread>(
        new InflateThread(raw, stat.size, stat.crc, (stat.valid & ZIP_STAT_CRC) != 0));
  } catch (const std::system_error &) {  // no thread to be had: inflate inline
    return nullptr;
  }
}

InflateThread::InflateThread(zip_file_t *raw, uint64_t size, uint32_t crc, bool checkCrc)
    : raw_(raw), size_(size), crc_(crc), checkCrc_(checkCrc) {
  try {
    for (size_t i = 0; i < kBlocks; ++i) {
      freeCompressed_.push_back({std::vector<char>(kCompressedBlock), 0});
      freeInflated_.push_back({std::vector<char>(kInflatedBlock), 0});
    }
    thread_ = StartWithSignalsBlocked([this] { Run(); });
  } catch (...) {
    zip_fclose(raw_);
    throw;
  }
}

InflateThread::~InflateThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  zip_fclose(raw_);
}

void InflateThread::Fail(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!error_) error_ = code;
  changed_.notify_all();
}

void InflateThread::Run() {
  try {
    Inflate();
  } catch (const std::bad_alloc &) {
    Fail(SX_RERR_MEMORY);
  } catch (...) {
    Fail(SX_RERR_CORRUPT);
  }
}

// Inflates the compressed blocks as they come into free inflated blocks,
// checking the size and CRC that the directory declares.
void InflateThread::Inflate() {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return Fail(SX_RERR_MEMORY);
  struct End {
    z_stream &stream;
    ~End() { inflateEnd(&stream); }
  } end{stream};
  uint64_t total = 0;
  uLong crc = crc32(0, nullptr, 0);
  Block in, out;
  bool haveOut = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !compressed_.empty() || compressedEnd_; });
      if (stop_) return;
      if (compressed_.empty()) break;  // the compressed bytes ended before the deflate stream
      in = std::move(compressed_.front());
      compressed_.pop_front();
    }
    stream.next_in = reinterpret_cast<Bytef *>(in.bytes.data());
    stream.avail_in = static_cast<uInt>(in.size);
    int result = Z_OK;
    bool filled = false;  // the last call filled its block: inflate may hold more output
    while ((stream.avail_in > 0 || filled) && result != Z_STREAM_END) {
      if (!haveOut) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !freeInflated_.empty(); });
        if (stop_) return;
        out = std::move(freeInflated_.back());
        freeInflated_.pop_back();
        out.size = 0;
        haveOut = true;
      }
      char *start = out.bytes.data() + out.size;
      stream.next_out = reinterpret_cast<Bytef *>(start);
      stream.avail_out = static_cast<uInt>(out.bytes.size() - out.size);
      result = inflate(&stream, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        // What inflated before the damage still goes to the parser, as inline.
        std::lock_guard<std::mutex> lock(mutex_);
        if (out.size > 0) inflated_.push_back(std::move(out));
        if (!error_) error_ = SX_RERR_CORRUPT;
        changed_.notify_all();
        return;
      }
      filled = stream.avail_out == 0;
      const size_t produced = static_cast<size_t>(reinterpret_cast<char *>(stream.next_out) - start);
      out.size += produced;
      total += produced;
      // The directory's sizes passed the budget and the ratio: an entry that
      // inflates beyond its own is damaged or lying.
      if (total > size_) return Fail(SX_RERR_CORRUPT);
      if (checkCrc_) crc = crc32(crc, reinterpret_cast<const Bytef *>(start), static_cast<uInt>(produced));
      if (out.size == out.bytes.size() || result == Z_STREAM_END) {
        std::lock_guard<std::mutex> lock(mutex_);
        inflated_.push_back(std::move(out));
        out = {};  // the next free block takes its place
        haveOut = false;
        changed_.notify_all();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      freeCompressed_.push_back(std::move(in));
      changed_.notify_all();
    }
    if (result == Z_STREAM_END) {
      if (total != size_ || (checkCrc_ && crc != crc_)) return Fail(SX_RERR_CORRUPT);
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
      changed_.notify_all();
      return;
    }
  }
  Fail(SX_RERR_CORRUPT);
}

// Reads one block of compressed bytes with the lock released; false when
// there was nothing to read into or nothing left.
bool InflateThread::ReadCompressed(std::unique_lock<std::mutex> &lock) {
  if (compressedEnd_ || freeCompressed_.empty()) return false;
  Block block = std::move(freeCompressed_.back());
  freeCompressed_.pop_back();
  lock.unlock();
  const zip_int64_t got = zip_fread(raw_, block.bytes.data(), block.bytes.size());
  lock.lock();
  if (got < 0) {
    freeCompressed_.push_back(std::move(block));
    if (!error_) error_ = CodeOfZipError(zip_error_code_zip(zip_file_get_error(raw_)));
    return false;
  }
  block.size = static_cast<size_t>(got);
  if (got == 0) {
    compressedEnd_ = true;
    freeCompressed_.push_back(std::move(block));
  } else {
    compressed_.push_back(std::move(block));
  }
  changed_.notify_all();
  return true;
}

std::string_view InflateThread::Next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!current_.bytes.empty()) {
    freeInflated_.push_back(std::move(current_));
    current_ = {};
    changed_.notify_all();
  }
  for (;;) {
    if (!inflated_.empty()) {
      current_ = std::move(inflated_.front());
      inflated_.pop_front();
      return {current_.bytes.data(), current_.size};
    }
    if (error_) throw ReaderError(error_);
    if (finished_) return {};
    // Keep the thread fed before waiting for it.
    if (ReadCompressed(lock)) continue;
    if (error_) throw ReaderError(error_);
    changed_.wait(lock);
  }
}

}  // namespace kit
