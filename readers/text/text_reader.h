// One reader instance for a plain text: the input stream, the charset
// chosen at begin, and the one stream of paragraphs (a text has no notes).
#ifndef SECTEX_TEXT_TEXT_READER_H
#define SECTEX_TEXT_TEXT_READER_H

#include <memory>
#include <string>

#include "readers/common/document_properties.h"
#include "readers/common/host_cancel.h"
#include "readers/common/reader_calls.h"
#include "readers/common/reader_module.h"
#include "readers/common/stream_cursor.h"
#include "readers/common/text_charset.h"
#include "readers/common/token_queue.h"
#include "readers/text/text_translator.h"
#include "sectex/reader.h"

namespace text {

class TextReader final : public kit::Reader {
 public:
  TextReader(ExportJob *job, SxReaderCallbackFn callback) : job_(job), callback_(callback) {}

  // Each returns 0 or an SX_RERR_* code, which it also keeps as the last error.
  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  int32_t OpenSubStream(int32_t kind, int32_t id) override;
  void CloseSubStream() override {}
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  void Configure(const kit::HostChoices &choices) override { choices_ = choices; }
  void WatchCancel(kit::HostCancel cancel) override { cancel_ = cancel; }

 private:
  // Converts and translates the next slice of the input.
  void Pump();
  int32_t Progress() const;
  int32_t Fail(int32_t code);

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  kit::HostChoices choices_;
  kit::HostCancel cancel_;
  std::unique_ptr<kit::InputStream> input_;
  std::unique_ptr<kit::StreamCursor> cursor_;
  uint64_t textOffset_ = 0;
  std::unique_ptr<kit::Utf8Converter> converter_;
  std::string converted_;
  kit::TokenQueue queue_;
  std::unique_ptr<TextTranslator> translator_;
  bool finished_ = false;
  std::string styleName_ = "Plain Text";  // sent as the paragraphs' style
  SxText styleText_{};
  kit::DocumentProperties properties_;  // none: a text names no title or author
  kit::NameTable names_;                // none: a text has no links of its own
  int32_t lastError_ = 0;
  int32_t streamError_ = 0;
};

}  // namespace text

#endif
