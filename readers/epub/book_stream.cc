#include "readers/epub/book_stream.h"

#include "readers/common/limits.h"
#include "readers/common/reader_error.h"
#include "sectex/base.h"
#include "sectex/tokens.h"

namespace epub {

BookStream::BookStream(const kit::Package &package, const Book &book, kit::NameTable &names,
                       uint64_t maxPartBytes)
    : package_(package), book_(book), names_(names), maxPartBytes_(maxPartBytes) {
  queue_.Charset(SX_CHARSET_UTF8);
  // Every entry comes first: with an outline present from the start, no
  // paragraph before the first chapter is taken for a heading by its looks.
  for (const OutlineItem &item : book_.outline) queue_.OutlineEntry(item.level, 0, item.text);
}

void BookStream::WalkNext() {
  const SpineItem &item = book_.spine[next_];
  const std::string html = ReadWholePart(package_, item.entry, maxPartBytes_);
  const auto &selects = book_.selects[next_];
  const auto start = selects.find(std::string_view());
  if (start != selects.end()) queue_.OutlineSelect(start->second);
  ++next_;
}

void BookStream::Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status,
                      const kit::HostCancel &cancel) {
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  cancel.Check();
  while (next_ < book_.spine.size() && queue_.size() < limit) {
    WalkNext();
    cancel.Check();
  }
  if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
  *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
  const bool done = next_ == book_.spine.size() && queue_.empty();
  *status = done ? 100 : static_cast<int32_t>(next_ * 99 / book_.spine.size());
}

}  // namespace epub
