#include "readers/md/markdown_stream.h"

#include <cstring>
#include <new>

#include "readers/common/reader_error.h"
#include "sectex/tokens.h"

namespace md {
namespace {

// The size of the token at bytes (Filler is one byte); 0 when it is not whole.
size_t TokenSize(const char *bytes, size_t available) {
  if (available == 0) return 0;
  if (static_cast<uint8_t>(bytes[0]) == TOKEN_FILLER) return 1;
  if (available < 5) return 0;
  int32_t length = 0;
  std::memcpy(&length, bytes + 1, 4);
  return length >= 5 && static_cast<size_t>(length) <= available ? static_cast<size_t>(length) : 0;
}

}  // namespace

MarkdownStream::MarkdownStream(std::string_view text, const TranslationContext &context, int32_t noteId)
    : text_(text), translator_(context, local_, noteId) {
  if (noteId == 0) local_.Charset(SX_CHARSET_UTF8);
  thread_ = std::thread([this] { Parse(); });
}

MarkdownStream::~MarkdownStream() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void MarkdownStream::Parse() {
  int32_t error = 0;
  try {
    MD_PARSER parser{};
    parser.flags = MarkdownTranslator::kParserFlags;
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.EnterBlock(type, detail); }, nullptr);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.LeaveBlock(type, detail); }, nullptr);
    };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.EnterSpan(type, detail); }, nullptr);
    };
    parser.leave_span = [](MD_SPANTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.LeaveSpan(type, detail); }, nullptr);
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.Text(type, std::string_view(text, size)); }, text);
    };
    const int result = md_parse(text_.data(), static_cast<MD_SIZE>(text_.size()), &parser, this);
    if (failure_) {
      error = failure_;
    } else if (result != 0) {
      // Stopped for closing, or the parser ran out of memory.
      error = SX_RERR_MEMORY;
    } else {
      translator_.Finish();
      HandOver(true);
    }
  } catch (const kit::ReaderError &e) {
    error = e.code();
  } catch (const std::bad_alloc &) {
    error = SX_RERR_MEMORY;
  } catch (...) {
    error = SX_RERR_CORRUPT;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!closing_ && error) error_ = error;
    finished_ = true;
  }
  changed_.notify_all();
}

bool MarkdownStream::HandOver(bool all) {
  std::string tokens(local_.pending(), '\0');
  tokens.resize(local_.Drain(reinterpret_cast<uint8_t *>(tokens.data()), tokens.size()));
  std::unique_lock<std::mutex> lock(mutex_);
  if (!all) changed_.wait(lock, [&] { return closing_ || shared_.size() - head_ < kHighWater; });
  if (closing_) return false;
  if (head_ > 0 && head_ == shared_.size()) {
    shared_.clear();
    head_ = 0;
  } else if (head_ > kHighWater) {
    shared_.erase(0, head_);
    head_ = 0;
  }
  shared_.append(tokens);
  lock.unlock();
  changed_.notify_all();
  return true;
}

size_t MarkdownStream::WholeTokens(size_t max) const {
  size_t taken = 0;
  while (head_ + taken < shared_.size()) {
    const size_t size = TokenSize(shared_.data() + head_ + taken, shared_.size() - head_ - taken);
    if (size == 0 || taken + size > max) break;
    taken += size;
  }
  return taken;
}

void MarkdownStream::Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status,
                          const kit::HostCancel &cancel) {
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  cancel.Check();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return finished_ || shared_.size() - head_ >= limit; });
  if (error_) throw kit::ReaderError(error_);
  const size_t taken = WholeTokens(limit);
  if (taken == 0 && head_ < shared_.size()) throw kit::ReaderError(SX_RERR_BUFFER);
  std::memcpy(buffer, shared_.data() + head_, taken);
  head_ += taken;
  const bool done = finished_ && head_ == shared_.size();
  lock.unlock();
  changed_.notify_all();
  *length = static_cast<int32_t>(taken);
  const uint64_t parsed = parsed_.load(std::memory_order_relaxed);
  *status =
      done ? 100
           : static_cast<int32_t>(text_.empty() ? 0 : std::min<uint64_t>(parsed * 99 / text_.size(), 99));
}

}  // namespace md
