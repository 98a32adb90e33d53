// The zip package of a document: opening it with the limits checked, and
// inflating its parts as streams.
#ifndef SECTEX_READER_KIT_PACKAGE_H
#define SECTEX_READER_KIT_PACKAGE_H

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/common/byte_cursor.h"
#include "readers/common/stream_source.h"

namespace kit {

// The reader's error code for a libzip error code.
int32_t CodeOfZipError(int zipError);

class Package {
 public:
  // Opens the archive read through the host's input stream; throws
  // ReaderError when it is no usable zip or asks too much. budget bounds the
  // inflated bytes of all entries together (0: kDefaultInflationBudget).
  Package(sx_word *stream, uint64_t budget);
  ~Package();
  Package(const Package &) = delete;
  Package &operator=(const Package &) = delete;

  // The entry of a part name (no leading slash): the one of exactly that
  // name, else one that differs only in letter case.
  std::optional<zip_uint64_t> Find(std::string_view name) const;
  zip_t *archive() const { return archive_; }
  // The first bytes (at most max) of the part name, if the package has it:
  // for short parts such as a mimetype entry.
  std::optional<std::string> Head(std::string_view name, size_t max) const;
  // Compressed bytes cannot exceed the archive: a bound on declared sizes.
  uint64_t archiveSize() const { return stream_.size(); }

 private:
  void CheckEntries(uint64_t budget);

  InputStream stream_;
  zip_t *archive_ = nullptr;
};

// Inflates one entry from its start, never past the entry's declared size
// (which the package checked against its limits); throws ReaderError on
// damage.
class PartReader {
 public:
  PartReader(const Package &package, zip_uint64_t index);
  ~PartReader();
  PartReader(const PartReader &) = delete;
  PartReader &operator=(const PartReader &) = delete;

  // Up to size bytes into buffer; 0 at the end of the entry.
  size_t Read(char *buffer, size_t size);
  uint64_t declaredSize() const { return size_; }

 private:
  zip_file_t *file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t inflated_ = 0;
};

class InflateThread;

// A part read through a window of its inflated bytes, which can be positioned
// anywhere: forward by reading on, backward by inflating again from the start.
class PartCursor : public ByteCursor {
 public:
  // ahead: inflate on a thread of its own, ahead of the reads, where the
  // part is deflated and a thread can be had.
  PartCursor(const Package &package, zip_uint64_t index, bool ahead = false);
  ~PartCursor() override;
  PartCursor(const PartCursor &) = delete;
  PartCursor &operator=(const PartCursor &) = delete;

  std::string_view Next(size_t max) override;
  void Seek(uint64_t offset) override;
  uint64_t position() const override { return windowStart_ + begin_; }
  uint64_t declaredSize() const override { return size_; }
  bool inflatesAhead() const { return thread_ != nullptr; }

 private:
  void Open();
  bool Refill();

  const Package &package_;
  zip_uint64_t index_;
  bool ahead_;
  uint64_t size_ = 0;
  std::unique_ptr<InflateThread> thread_;
  std::unique_ptr<PartReader> reader_;
  std::vector<char> window_;
  const char *data_ = nullptr;  // the window: window_, or the thread's current block
  uint64_t windowStart_ = 0;    // offset in the part of data_[0]
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace kit

#endif
