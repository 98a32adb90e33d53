/*
 * Turns a tree walk into chunks: the walk fills a token queue in steps, and each read drains at
 * most the caller's limit from it.
 */
#include "readers/html/walk_source.h"

#include <algorithm>

#include "readers/common/reader_error.h"
#include "sectex/base.h"

namespace html {
namespace {

constexpr size_t kPauseBytes = 64 * 1024;

}  // namespace

WalkSource::WalkSource(const WalkContext &context, const GumboNode *root, NoteMark mark, uint64_t elements)
    : walk_(context, queue_, root, mark), elements_(elements) {
  if (mark.kind < 0) queue_.Charset(SX_CHARSET_UTF8);
}

void WalkSource::Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status,
                      const kit::HostCancel &cancel) {
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  cancel.Check();
  while (!finished_ && queue_.size() < limit) {
    finished_ = walk_.Walk(queue_.pending() + kPauseBytes, cancel);
    cancel.Check();
  }
  // The front unit must fit the caller's buffer whole; a smaller buffer is an error.
  if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
  *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
  if (finished_ && queue_.empty()) {
    *status = 100;
  } else {
    // Capped at 99, as 100 means a finished walk and an empty queue: 150 of 200 elements give 150
    // * 99 / 200 = 74.
    const uint64_t done = walk_.visited();
    *status = elements_ == 0 ? 0 : static_cast<int32_t>(std::min<uint64_t>(done * 99 / elements_, 99));
  }
}

}  // namespace html
