// One token stream of a document (its body, or one note or comment): parses
// its part a slice at a time with the reader's translator and hands the
// tokens out in whole-token chunks.
//
// Translator is an XmlHandler with a Scope enum (kBody for the main stream),
// a Context type, a constructor (const Context &, TokenQueue &, Scope, id),
// Attach(XmlParser *) for the parser it may stop, and Finish() that flushes
// what is pending at the end of the stream.
#ifndef SECTEX_READER_KIT_TOKEN_SOURCE_H
#define SECTEX_READER_KIT_TOKEN_SOURCE_H

#include <cstdint>
#include <string_view>

#include "readers/common/byte_cursor.h"
#include "readers/common/host_cancel.h"
#include "readers/common/reader_error.h"
#include "readers/common/token_queue.h"
#include "readers/common/xml_parser.h"
#include "sectex/base.h"

namespace kit {

template <typename Translator>
class TokenSource {
 public:
  using Context = typename Translator::Context;
  using Scope = typename Translator::Scope;

  // The main stream: the whole part from the cursor's start, after a
  // Charset token.
  TokenSource(ByteCursor &cursor, const Context &context)
      : cursor_(cursor), translator_(context, queue_, Scope::kBody, 0), parser_(translator_) {
    translator_.Attach(&parser_);
    cursor_.Seek(0);
    queue_.Charset(SX_CHARSET_UTF8);
  }
  // A note's stream: the part's prologue (its root start tag, so that
  // namespaces resolve), then its bytes from offset.
  TokenSource(ByteCursor &cursor, const Context &context, Scope scope, int32_t id, std::string_view prologue,
              uint64_t offset)
      : cursor_(cursor), translator_(context, queue_, scope, id), parser_(translator_), start_(offset) {
    translator_.Attach(&parser_);
    XmlParser::Status status = parser_.Feed(prologue, false);
    while (status == XmlParser::Status::kPaused) status = parser_.Resume();
    cursor_.Seek(offset);
  }

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete. Throws ReaderError, also once cancel is requested (asked
  // before the chunk and after every slice parsed).
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status, const HostCancel &cancel = {}) {
    const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
    cancel.Check();
    while (!finished_ && queue_.size() < limit) {
      Pump();
      cancel.Check();
    }
    if (!queue_.empty() && queue_.FrontUnit() > limit) throw ReaderError(SX_RERR_BUFFER);
    *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
    *status = finished_ && queue_.empty() ? 100 : Progress();
  }

 private:
  static constexpr size_t kSlice = 16 * 1024;

  void Pump() {
    XmlParser::Status status;
    if (paused_) {
      status = parser_.Resume();
    } else {
      const std::string_view bytes = cursor_.Next(kSlice);
      status = parser_.Feed(bytes, bytes.empty());
    }
    paused_ = status == XmlParser::Status::kPaused;
    if (status == XmlParser::Status::kStopped) {
      translator_.Finish();
      finished_ = true;
    }
  }

  int32_t Progress() const {
    const uint64_t size = cursor_.declaredSize();
    const uint64_t done = cursor_.position();
    if (size <= start_ || done <= start_) return 0;
    const uint64_t percent = (done - start_) * 99 / (size - start_);
    return static_cast<int32_t>(percent > 99 ? 99 : percent);
  }

  ByteCursor &cursor_;
  TokenQueue queue_;
  Translator translator_;
  XmlParser parser_;
  uint64_t start_ = 0;
  bool paused_ = false;
  bool finished_ = false;
};

}  // namespace kit

#endif
