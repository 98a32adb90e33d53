// One reader instance for a web page: the page read whole (within the size
// bound), converted to UTF-8 and parsed into gumbo's tree, which the main
// stream and the notes' streams walk.
#ifndef SECTEX_HTML_HTML_READER_H
#define SECTEX_HTML_HTML_READER_H

#include <gumbo.h>

#include <memory>
#include <string>
#include <vector>

#include "readers/common/document_properties.h"
#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/reader_module.h"
#include "readers/html/element_styles.h"
#include "readers/html/html_walk.h"
#include "readers/html/page_index.h"
#include "readers/html/walk_source.h"

namespace html {

// A web page's references: addresses as written, pictures beside the page,
// data: pictures decoded and served from memory.
class PageHooks : public WalkHooks {
 public:
  std::optional<ImageTarget> ResolveImage(std::string_view src) override;
  // The decoded bytes of an image this page holds, or null.
  const std::string *ImageBytes(std::string_view name) const;

 private:
  std::vector<std::string> images_;  // "image-N" is images_[N - 1]
};

class HtmlReader final : public kit::Reader {
 public:
  HtmlReader(ExportJob *job, SxReaderCallbackFn callback) : job_(job), callback_(callback) {}
  ~HtmlReader() override;

  int32_t Begin(const sx_word *identity, sx_word *stream) override;
  int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) override;
  int32_t OpenSubStream(int32_t kind, int32_t id) override;
  void CloseSubStream() override;
  int32_t GetName(int32_t id, char *buffer, int32_t size) const override;
  intptr_t Pass(intptr_t a, intptr_t b) override;
  void Configure(const kit::HostChoices &choices) override { choices_ = choices; }
  void WatchCancel(kit::HostCancel cancel) override { cancel_ = cancel; }

 private:
  void ReadPage(sx_word *stream);
  int32_t Fail(int32_t code);
  void CopyNoteLabel(SxNoteLabel &request) const;
  void StreamImage(SxImageBytes &request) const;

  ExportJob *job_;
  SxReaderCallbackFn callback_;
  kit::HostChoices choices_;
  kit::HostCancel cancel_;
  std::string text_;  // the page in UTF-8, which the tree points into
  GumboOutput *output_ = nullptr;
  kit::DocumentProperties properties_;
  kit::NameTable names_;
  PageHooks hooks_;
  ElementStyles styles_;
  NoteList notes_;
  std::unique_ptr<PageIndex> index_;
  std::unique_ptr<WalkContext> context_;
  std::unique_ptr<WalkSource> main_;
  std::unique_ptr<WalkSource> sub_;
  int32_t lastError_ = 0;
  int32_t mainError_ = 0;
  int32_t subError_ = 0;
};

}  // namespace html

#endif
