// One token stream of the document (its body or a footnote's text). The
// parser reads its whole text in one call and cannot pause, so it runs on a
// thread of its own that waits while kHighWater bytes of tokens are queued;
// the reads take whole tokens from that queue.
#ifndef SECTEX_MD_MARKDOWN_STREAM_H
#define SECTEX_MD_MARKDOWN_STREAM_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "readers/common/host_cancel.h"
#include "readers/common/reader_error.h"
#include "readers/common/token_queue.h"
#include "readers/md/markdown_translator.h"

namespace md {

class MarkdownStream {
 public:
  // text and context must outlive the stream. noteId as for the translator;
  // the body's stream begins with a Charset token.
  MarkdownStream(std::string_view text, const TranslationContext &context, int32_t noteId);
  ~MarkdownStream();
  MarkdownStream(const MarkdownStream &) = delete;
  MarkdownStream &operator=(const MarkdownStream &) = delete;

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete. Throws ReaderError, also once cancel is requested.
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status, const kit::HostCancel &cancel);

  static constexpr size_t kHighWater = 64 * 1024;

 private:
  static constexpr size_t kHandOver = 16 * 1024;

  void Parse();
  // Runs one of the parser's callbacks: its failure is kept and stops the
  // parser (a non-zero answer), as does closing; its tokens are handed over
  // once enough are queued. at: where its text lies in text_, if it has any.
  template <typename Body>
  int Callback(Body &&body, const char *at) {
    try {
      body();
      // The parser may revisit text (a table's cells): progress never falls back.
      const auto offset = static_cast<uint64_t>(at - text_.data());
      if (at && offset > parsed_.load(std::memory_order_relaxed))
        parsed_.store(offset, std::memory_order_relaxed);
      return local_.pending() >= kHandOver && !HandOver(false) ? 1 : 0;
    } catch (const kit::ReaderError &e) {
      failure_ = e.code();
    } catch (const std::bad_alloc &) {
      failure_ = SX_RERR_MEMORY;
    }
    return 1;
  }
  // Moves the translator's tokens to the shared queue; waits while it is
  // full. False once the stream is being closed.
  bool HandOver(bool all);
  size_t WholeTokens(size_t max) const;  // bytes of the whole tokens at the front, at most max

  std::string_view text_;
  kit::TokenQueue local_;  // written by the parsing thread alone
  MarkdownTranslator translator_;
  std::atomic<uint64_t> parsed_{0};
  int32_t failure_ = 0;  // a callback's, on the parsing thread  // bytes of text the parser has passed

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string shared_;  // whole tokens, from head_ on
  size_t head_ = 0;
  bool finished_ = false;
  bool closing_ = false;
  int32_t error_ = 0;
  std::thread thread_;
};

}  // namespace md

#endif
