/*
 * Turns a plain text into queued tokens on demand, so that input is read only as output is asked
 * for. Begin must succeed first: it picks the charset and builds the converter and translator.
 * Read then pumps slices through both into the queue and drains it into the caller's buffer. An
 * error in either is kept in streamError_, and later reads return it again.
 */
#include "readers/text/text_reader.h"

#include "readers/text/charset_choice.h"

namespace text {
namespace {

constexpr size_t kSlice = 16 * 1024;

}  // namespace

int32_t TextReader::Fail(int32_t code) {
  // Success does not clear the last error, so it can still be asked for through Pass.
  if (code) lastError_ = code;
  return code;
}

int32_t TextReader::Begin(const sx_word *identity, sx_word *stream) {
  // The cursor is set before the charset is chosen, so a Begin that failed on the charset cannot
  // be repeated either.
  if (cursor_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw kit::ReaderError(SX_RERR_IO);
    input_ = std::make_unique<kit::InputStream>(stream);
    cursor_ = std::make_unique<kit::StreamCursor>(*input_);
    const CharsetChoice choice = ChooseCharset(*cursor_, choices_.inputCharset);
    textOffset_ = choice.textOffset;
    converter_ = std::make_unique<kit::Utf8Converter>(choice.charset);
    kit::SendSourceDescriptor(job_, callback_, identity);
    styleText_ = SxText{styleName_.data(), styleName_.size()};
    const int32_t style = kit::SendParagraphStyle(job_, callback_, styleText_, 0);
    translator_ = std::make_unique<TextTranslator>(queue_, style, choices_.textHeadings);
    queue_.Charset(SX_CHARSET_UTF8);
    // Choosing the charset has moved the cursor, possibly to the end; this returns it to the text,
    // past any byte order mark.
    cursor_->Seek(textOffset_);
  });
  if (code) {
    streamError_ = code;
    translator_.reset();
  }
  return Fail(code);
}

void TextReader::Pump() {
  const std::string_view bytes = cursor_->Next(kSlice);
  const bool last = bytes.empty();
  converted_.clear();
  // The empty last slice is converted too, since it tells the converter that no more bytes follow.
  converter_->Convert(bytes, last, converted_);
  translator_->Feed(converted_);
  if (last) {
    translator_->Finish();
    finished_ = true;
  }
}

int32_t TextReader::Progress() const {
  const uint64_t size = cursor_->declaredSize(), done = cursor_->position();
  if (size <= textOffset_ || done <= textOffset_) return 0;
  // Stops at 99 because Read reports 100 only once the queue is drained. With size 1003, offset 3
  // and position 503 it is 500 * 99 / 1000 = 49.
  const uint64_t percent = (done - textOffset_) * 99 / (size - textOffset_);
  return static_cast<int32_t>(percent > 99 ? 99 : percent);
}

int32_t TextReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  if (!buffer || !length || !status) return Fail(SX_RERR_BUFFER);
  // Tested before translator_, so that after a failed Begin the caller gets the real cause and not
  // a plain SX_RERR_IO.
  if (streamError_) return Fail(streamError_);
  if (!translator_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
    cancel_.Check();
    while (!finished_ && queue_.size() < limit) {
      Pump();
      cancel_.Check();
    }
    // A unit larger than the buffer could not be handed over, so the read fails instead of
    // returning nothing again and again.
    if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
    *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
    *status = finished_ && queue_.empty() ? 100 : Progress();
  });
  if (code) {
    streamError_ = code;
    *length = 0;
  }
  return Fail(code);
}

// A text has no notes or comments.
int32_t TextReader::OpenSubStream(int32_t, int32_t) { return 1; }

int32_t TextReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

intptr_t TextReader::Pass(intptr_t a, intptr_t b) {
  // Here a is an address to write to and b selects what is written; 1 means nothing was.
  if (!a) return 1;
  switch (b) {
    case SX_PASS_PROPERTY:
      kit::CopyProperty(properties_, *reinterpret_cast<SxProperty *>(a));
      return 0;
    case SX_PASS_LAST_ERROR:
      *reinterpret_cast<int32_t *>(a) = lastError_;
      return 0;
    default:
      return 1;
  }
}

}  // namespace text
