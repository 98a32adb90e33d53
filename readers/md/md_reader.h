// One reader instance: the document's text, read whole at begin (the
// parser needs it in one piece), what was found in it before parsing, and
// the body's stream and the open footnote's.
#ifndef SECTEX_MD_MD_READER_H
#define SECTEX_MD_MD_READER_H

#include <memory>
#include <optional>
#include <string>

#include "readers/common/document_properties.h"
#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/reader_calls.h"
#include "readers/common/reader_module.h"
#include "readers/md/block_scan.h"
#include "readers/md/markdown_stream.h"
#include "readers/md/markdown_translator.h"
#include "sectex/reader.h"

namespace md {

class MdReader final : public kit::Reader {
 public:
  MdReader(ExportJob *job, SxReaderCallbackFn callback) : job_(job), callback_(callback) {}
  ~MdReader() override;

  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  int32_t OpenSubStream(int32_t kind, int32_t id) override;
  void CloseSubStream() override;
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  void Configure(const kit::HostChoices &choices) override { choices_ = choices; }
  void WatchCancel(kit::HostCancel cancel) override { cancel_ = cancel; }

 private:
  void ReadText(sx_word *stream);
  void SendStyles();
  int32_t Fail(int32_t code);

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  kit::HostChoices choices_;
  kit::HostCancel cancel_;
  std::string text_;
  size_t bodyStart_ = 0;
  BlockScan scan_;
  std::vector<std::string> styleNames_;  // the texts the host's style records point at
  std::vector<SxText> styleTexts_;
  StyleNumbers styles_;
  kit::DocumentProperties properties_;
  kit::NameTable names_;
  std::unique_ptr<NoteOrder> notes_;
  std::unique_ptr<TranslationContext> context_;
  std::unique_ptr<MarkdownStream> main_;
  std::unique_ptr<MarkdownStream> sub_;
  int32_t lastError_ = 0;
  int32_t mainError_ = 0;
  int32_t subError_ = 0;
};

}  // namespace md

#endif
