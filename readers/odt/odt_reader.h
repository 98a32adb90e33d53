// One reader instance: the document (a package, or a flat XML file), what
// was read from it at begin, and the main stream and the open sub-stream.
#ifndef SECTEX_ODT_ODT_READER_H
#define SECTEX_ODT_ODT_READER_H

#include <memory>
#include <string>

#include "readers/common/byte_cursor.h"
#include "readers/common/document_properties.h"
#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/reader_calls.h"
#include "readers/common/reader_module.h"
#include "readers/common/stream_source.h"
#include "readers/common/token_source.h"
#include "readers/odt/styles.h"
#include "readers/odt/text_translator.h"
#include "sectex/reader.h"

namespace odt {

using TokenSource = kit::TokenSource<TextTranslator>;

class OdtReader final : public kit::Reader {
 public:
  OdtReader(ExportJob *job, SxReaderCallbackFn callback) : job_(job), callback_(callback) {}

  // Each returns 0 or an SX_RERR_* code, which it also keeps as the last error.
  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  int32_t OpenSubStream(int32_t kind, int32_t id) override;
  void CloseSubStream() override;
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  void Configure(const kit::HostChoices &choices) override { choices_ = choices; }
  // Where the reads ask whether the host cancelled the job.
  void WatchCancel(kit::HostCancel cancel) override { cancel_ = cancel; }

 private:
  void ReadPackage(sx_word *stream);
  void ReadFlat(sx_word *stream);
  void ReadContentPrologue(kit::ByteCursor &cursor, std::vector<kit::XmlHandler *> handlers);
  void SendStyles();
  int32_t Fail(int32_t code);
  void CopyNoteLabel(SxNoteLabel &request) const;

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  kit::HostChoices choices_;
  kit::HostCancel cancel_;
  std::unique_ptr<kit::Package> package_;
  std::unique_ptr<kit::InputStream> flatStream_;
  std::unique_ptr<kit::ByteCursor> mainCursor_;
  std::unique_ptr<kit::ByteCursor> noteCursor_;
  std::string prologue_;
  StyleSheet styles_;
  std::string standardName_ = "Standard";  // sent when the document lacks the style
  SxText standardText_{};
  kit::DocumentProperties properties_;
  kit::NameTable names_;
  NoteIndex notes_;
  TrackedChanges changes_;
  std::unique_ptr<TranslationContext> context_;
  std::unique_ptr<TokenSource> main_;
  std::unique_ptr<TokenSource> sub_;
  int32_t lastError_ = 0;
  int32_t mainError_ = 0;
  int32_t subError_ = 0;
};

}  // namespace odt

#endif
