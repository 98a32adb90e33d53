// One reader instance: the book's package, what Begin read of it, and its
// one token stream.
#ifndef SECTEX_EPUB_EPUB_READER_H
#define SECTEX_EPUB_EPUB_READER_H

#include <memory>

#include "readers/common/document_properties.h"
#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/reader_calls.h"
#include "readers/common/reader_module.h"
#include "readers/epub/book.h"
#include "readers/epub/book_stream.h"
#include "readers/html/element_styles.h"
#include "readers/html/walk_source.h"
#include "sectex/reader.h"

namespace epub {

// Begin builds package_, book_ and main_ in that order; Read then serves the main stream or an
// open note, and Pass answers questions about either. The constructor only stores the job and the
// callback.
class EpubReader final : public kit::Reader {
 public:
  EpubReader(ExportJob *job, SxReaderCallbackFn callback) : job_(job), callback_(callback) {}

  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  int32_t OpenSubStream(int32_t kind, int32_t id) override;
  void CloseSubStream() override;
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  // Has to come before Begin, which takes the inflation budget and the parse limit from these
  // choices.
  void Configure(const kit::HostChoices &choices) override { choices_ = choices; }
  void WatchCancel(kit::HostCancel cancel) override { cancel_ = cancel; }

 private:
  int32_t Fail(int32_t code);
  void CopyProperty(SxProperty &request) const;
  void CopyNoteLabel(SxNoteLabel &request) const;

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  kit::HostChoices choices_;
  kit::HostCancel cancel_;
  // The order of the members from here to sub_ matters. They are destroyed in reverse, so the
  // note's walk goes before main_, which owns the page it walks, and main_ goes before the
  // package, book, names and styles it refers to.
  std::unique_ptr<kit::Package> package_;
  Book book_;
  kit::DocumentProperties properties_;
  kit::NameTable names_;
  html::ElementStyles styles_;
  std::unique_ptr<BookStream> main_;
  std::unique_ptr<html::WalkSource> sub_;
  bool finished_ = false;
  int32_t lastError_ = 0;
  // The failure of each stream is held apart, so a broken note does not end the main stream;
  // lastError_ covers both.
  int32_t mainError_ = 0;
  int32_t subError_ = 0;
};

}  // namespace epub

#endif
