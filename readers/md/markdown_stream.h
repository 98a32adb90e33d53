// One token stream of the document (its body or a footnote's text). The
// parser reads its whole text in one call and cannot pause, so it runs on a
// stack of its own (a coroutine on the reader's thread): it comes back to
// the reads whenever kHandOver bytes of tokens are queued and goes on when
// they are taken, so the queue stays under 64 KiB and no thread is started.
#ifndef SECTEX_MD_MARKDOWN_STREAM_H
#define SECTEX_MD_MARKDOWN_STREAM_H

#include <ucontext.h>

#include <cstdint>
#include <new>
#include <string_view>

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

 private:
  static constexpr size_t kHandOver = 32 * 1024;
  static constexpr size_t kStackBytes = 1 << 20;

  static void Entry(unsigned high, unsigned low);
  void Parse();
  void Resume();  // runs the parser until it yields or ends
  void Yield();   // from the parser back to the reads
  // Runs one of the parser's callbacks: its failure is kept and stops the
  // parser (a non-zero answer), as does closing; once enough tokens are
  // queued the parser yields to the reads. at: where the callback's text
  // lies in text_, if it has any.
  template <typename Body>
  int Callback(Body &&body, const char *at) {
    try {
      body();
      // The parser may revisit text (a table's cells): progress never falls back.
      if (at && static_cast<uint64_t>(at - text_.data()) > parsed_)
        parsed_ = static_cast<uint64_t>(at - text_.data());
      if (queue_.pending() >= kHandOver) Yield();
      return closing_ ? 1 : 0;
    } catch (const kit::ReaderError &e) {
      failure_ = e.code();
    } catch (const std::bad_alloc &) {
      failure_ = SX_RERR_MEMORY;
    }
    return 1;
  }

  std::string_view text_;
  kit::TokenQueue queue_;
  MarkdownTranslator translator_;
  uint64_t parsed_ = 0;  // bytes of text the parser has passed
  int32_t failure_ = 0;  // a callback's
  int32_t error_ = 0;    // the parse's, once finished
  bool started_ = false;
  bool finished_ = false;
  bool closing_ = false;
  void *stack_ = nullptr;
  ucontext_t reads_{};
  ucontext_t parser_{};
  // AddressSanitizer's view of the two stacks, told at every switch.
  void *readsFakeStack_ = nullptr;
  void *parserFakeStack_ = nullptr;
  const void *readsStack_ = nullptr;
  size_t readsStackSize_ = 0;
};

}  // namespace md

#endif
