// One reader instance: the PDF opened at begin with its outline, its links
// and the places they lead to, then its pages laid out one at a time as the
// module reads, so that a cancel takes effect between pages.
#ifndef SECTEX_PDF_PDF_READER_H
#define SECTEX_PDF_PDF_READER_H

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "readers/common/document_properties.h"
#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/reader_calls.h"
#include "readers/common/reader_module.h"
#include "readers/common/stream_source.h"
#include "readers/common/token_queue.h"
#include "readers/pdf/layout.h"
#include "readers/pdf/paragraph_writer.h"
#include "readers/pdf/pdf_document.h"
#include "readers/pdf/xmp_metadata.h"
#include "sectex/reader.h"

namespace pdf {

class PdfReader final : public kit::Reader {
 public:
  PdfReader(ExportJob *job, SxReaderCallbackFn callback)
      : job_(job), callback_(callback), writer_(queue_, names_) {}

  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  // A PDF has no notes, so there are no sub-streams.
  int32_t OpenSubStream(int32_t, int32_t) override { return 1; }
  void CloseSubStream() override {}
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  void Configure(const kit::HostChoices &choices) override { choices_ = choices; }
  void WatchCancel(kit::HostCancel cancel) override { cancel_ = cancel; }

 private:
  void Open(sx_word *stream);
  void WarnIfRepaired();
  XmpFields ReadXmp();
  void ReadProperties();
  void ReadOutline();
  void ReadLinks();
  // The structure tree's tables: their cells' text, and where each stands.
  void ReadTables();
  PageText PageAt(int32_t page);
  // The page's text; a page the library cannot read is empty, with a warning.
  PageText ReadPage(int32_t page);
  void WritePage(int32_t page);
  // Where a page without text stands: the headings that lead there, else an empty paragraph.
  void WriteMarkers(const std::vector<Anchor> &anchors);
  void Finish();
  int32_t Fail(int32_t code);

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  kit::HostChoices choices_;
  kit::HostCancel cancel_;
  std::unique_ptr<kit::InputStream> input_;
  std::unique_ptr<PdfDocument> document_;
  kit::DocumentProperties properties_;
  kit::NameTable names_;
  kit::TokenQueue queue_;
  ParagraphWriter writer_;
  std::unique_ptr<TaggedTables> tables_;
  std::string styleName_ = "Normal";
  SxText styleText_{};
  int32_t pages_ = 0;
  int32_t nextPage_ = 0;
  bool begun_ = false;
  bool finished_ = false;
  bool hasOutline_ = false;
  bool warnedRepair_ = false;
  std::vector<std::vector<Anchor>> anchors_;                     // per page
  std::vector<std::vector<std::pair<Box, int32_t>>> linkAreas_;  // per page: area and name id
  std::vector<Anchor> carried_;
  std::vector<std::string> titles_;  // the outline's, by entry
  RunningLines running_;
  std::deque<PageText> sample_;    // the first pages, laid out after they were learnt from
  std::optional<Paragraph> held_;  // the last paragraph, which may go on on the next page
  float largestSize_ = 0, smallestSize_ = 0;
  int32_t lastError_ = 0;
  int32_t streamError_ = 0;
};

}  // namespace pdf

#endif
