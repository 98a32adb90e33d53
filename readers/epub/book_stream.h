// The book's one token stream: a Charset token and the outline entries of
// its table of contents, then every spine item in reading order, each
// parsed as HTML once its turn comes and walked with the web reader's tree
// walk. A document whose notes the module will ask for stays parsed.
#ifndef SECTEX_EPUB_BOOK_STREAM_H
#define SECTEX_EPUB_BOOK_STREAM_H

#include <gumbo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/token_queue.h"
#include "readers/epub/book.h"
#include "readers/epub/book_hooks.h"
#include "readers/html/element_styles.h"
#include "readers/html/html_walk.h"
#include "readers/html/page_index.h"

namespace epub {

// One content document, parsed, with what its walk needs.
struct Page {
  Page() = default;
  ~Page();
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

  std::string text;  // the document in UTF-8, which the tree points into
  GumboOutput *output = nullptr;
  const GumboNode *body = nullptr;
  std::unique_ptr<html::PageIndex> index;
  std::unique_ptr<BookHooks> hooks;
  std::unique_ptr<html::WalkContext> context;
};

class BookStream {
 public:
  BookStream(const kit::Package &package, const Book &book, kit::NameTable &names,
             const html::ElementStyles &styles, uint64_t maxPartBytes);

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete. Throws ReaderError, also once the host cancelled.
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status, const kit::HostCancel &cancel);
  // Whether any spine item had text.
  bool sawText() const { return sawText_; }
  const html::NoteList &notes() const { return notes_; }
  // The page that holds note id of kind (0 footnotes, 1 endnotes), once the
  // main stream has walked it; else null.
  const Page *NotePage(int kind, int32_t id) const;

 private:
  void StartPage();
  void FinishPage();

  const kit::Package &package_;
  const Book &book_;
  kit::NameTable &names_;
  const html::ElementStyles &styles_;
  uint64_t maxPartBytes_;
  kit::TokenQueue queue_;
  html::NoteList notes_;
  size_t next_ = 0;
  std::unique_ptr<Page> page_;
  std::unique_ptr<html::TreeWalk> walk_;
  bool pageHasNotes_ = false;
  std::vector<std::unique_ptr<Page>> notePages_;
  std::vector<size_t> noteOwners_[2];  // per note id - 1: its page in notePages_
  bool sawText_ = false;
  OutlineCursor cursor_;
};

}  // namespace epub

#endif
