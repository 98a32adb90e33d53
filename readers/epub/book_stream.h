// The book's one token stream: a Charset token and the outline entries of
// its table of contents, then every spine item in reading order, each
// walked whole once its turn comes.
#ifndef SECTEX_EPUB_BOOK_STREAM_H
#define SECTEX_EPUB_BOOK_STREAM_H

#include <cstdint>

#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/token_queue.h"
#include "readers/epub/book.h"

namespace epub {

class BookStream {
 public:
  BookStream(const kit::Package &package, const Book &book, kit::NameTable &names, uint64_t maxPartBytes);

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete. Throws ReaderError, also once the host cancelled.
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status, const kit::HostCancel &cancel);
  // Whether any spine item had text.
  bool sawText() const { return sawText_; }

 private:
  void WalkNext();

  const kit::Package &package_;
  const Book &book_;
  kit::NameTable &names_;
  uint64_t maxPartBytes_;
  kit::TokenQueue queue_;
  size_t next_ = 0;
  bool sawText_ = false;
};

}  // namespace epub

#endif
