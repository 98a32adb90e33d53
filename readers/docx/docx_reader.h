// One reader instance: the document's package, what was read from it at
// begin, and the main stream and the open sub-stream.
#ifndef SECTEX_DOCX_DOCX_READER_H
#define SECTEX_DOCX_DOCX_READER_H

#include <array>
#include <memory>
#include <string>

#include "readers/common/reader_calls.h"
#include "readers/common/reader_module.h"
#include "readers/common/token_source.h"
#include "readers/docx/body_translator.h"
#include "readers/docx/core_properties.h"
#include "readers/docx/kit.h"
#include "readers/docx/note_index.h"
#include "readers/docx/note_labels.h"
#include "readers/docx/numbering.h"
#include "readers/docx/relationships.h"
#include "readers/docx/styles.h"
#include "sectex/reader.h"

namespace docx {

using TokenSource = kit::TokenSource<BodyTranslator>;

class DocxReader final : public kit::Reader {
 public:
  DocxReader(ExportJob *job, SxReaderCallbackFn callback) : job_(job), callback_(callback) {}

  // Each returns 0 or an SX_RERR_* code, which it also keeps as the last error.
  // Begin reads the package through the host's input stream.
  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  int32_t OpenSubStream(int32_t kind, int32_t id) override;
  void CloseSubStream() override;
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  // The host's budget and settings, before Begin.
  void Configure(const kit::HostChoices &choices) override;
  // Where the reads ask whether the host cancelled the job.
  void WatchCancel(HostCancel cancel) override { cancel_ = cancel; }

 private:
  // Notes (kind 0), endnotes (1) and comments (2), each from its own part.
  struct NotePart {
    NoteIndex index;
    Relationships relationships;
    std::unique_ptr<StreamContext> context;
    std::unique_ptr<PartCursor> cursor;
  };

  void ReadPackage(sx_word *stream);
  std::string PartOfType(const std::string &type, const char *file) const;
  void SendStyles();
  int32_t Fail(int32_t code);
  void CopyNoteLabel(SxNoteLabel &request) const;

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  uint64_t inflationBudget_ = 0;
  bool inflateAhead_ = false;
  std::unique_ptr<Package> package_;
  std::string mainPart_;
  Relationships mainRelationships_;
  FontTable fonts_;
  std::unique_ptr<StyleSheet> styles_;
  std::unique_ptr<Numbering> numbering_;
  CoreProperties properties_;
  NameTable names_;
  TranslationSettings settings_;
  NoteLabels noteLabels_;
  std::array<NotePart, 3> notes_;
  std::unique_ptr<StreamContext> mainContext_;
  std::unique_ptr<PartCursor> mainCursor_;
  std::unique_ptr<TokenSource> main_;
  std::unique_ptr<TokenSource> sub_;
  HostCancel cancel_;
  int32_t lastError_ = 0;
  int32_t mainError_ = 0;
  int32_t subError_ = 0;
};

}  // namespace docx

#endif
