// Feeding the content to the translator and draining its tokens.
#include "readers/odt/token_source.h"

#include "readers/common/reader_error.h"
#include "sectex/base.h"

namespace odt {
namespace {
constexpr size_t kSlice = 16 * 1024;
}

TokenSource::TokenSource(kit::ByteCursor &cursor, const TranslationContext &context)
    : cursor_(cursor), translator_(context, queue_, TextTranslator::Scope::kBody), parser_(translator_) {
  translator_.Attach(&parser_);
  cursor_.Seek(0);
  queue_.Charset(SX_CHARSET_UTF8);
}

TokenSource::TokenSource(kit::ByteCursor &cursor, const TranslationContext &context,
                         TextTranslator::Scope scope, int32_t id, std::string_view prologue, uint64_t offset)
    : cursor_(cursor), translator_(context, queue_, scope, id), parser_(translator_), start_(offset) {
  translator_.Attach(&parser_);
  // The prologue goes through the parser ahead of the bytes at offset, marked as not final; each
  // pause is resumed here, so the parser is ready for the next Feed.
  kit::XmlParser::Status status = parser_.Feed(prologue, false);
  while (status == kit::XmlParser::Status::kPaused) status = parser_.Resume();
  cursor_.Seek(offset);
}

void TokenSource::Pump() {
  kit::XmlParser::Status status;
  // A paused parser still has input left from its last slice, so that is finished before the
  // cursor moves on.
  if (paused_) {
    status = parser_.Resume();
  } else {
    // An empty slice means the end of the content and makes this Feed the final one.
    const std::string_view bytes = cursor_.Next(kSlice);
    status = parser_.Feed(bytes, bytes.empty());
  }
  paused_ = status == kit::XmlParser::Status::kPaused;
  if (status == kit::XmlParser::Status::kStopped) {
    translator_.Finish();
    finished_ = true;
  }
}

int32_t TokenSource::Progress() const {
  const uint64_t size = cursor_.declaredSize();
  const uint64_t done = cursor_.position();
  // Keeps the unsigned subtractions from wrapping and the divisor above zero.
  if (size <= start_ || done <= start_) return 0;
  // With start 1000, size 3000 and position 2000 this gives 1000 * 99 / 2000 = 49; 100 is left to
  // Read, for when the queue is drained too.
  const uint64_t percent = (done - start_) * 99 / (size - start_);
  return static_cast<int32_t>(percent > 99 ? 99 : percent);
}

void TokenSource::Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status) {
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  while (!finished_ && queue_.size() < limit) Pump();
  // A unit larger than the whole buffer could not be delivered by this call.
  if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
  *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
  *status = finished_ && queue_.empty() ? 100 : Progress();
}

}  // namespace odt
