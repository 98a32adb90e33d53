/*
 * Produces the book's tokens on demand. Read fills the queue by walking one document at a time:
 * StartPage parses the next spine item and sets up its walk, Walk adds tokens in steps, and
 * FinishPage lets the document go or keeps it for its notes. The note list, the name table and the
 * outline cursor are shared by all documents, so numbering runs on through the book.
 */
#include "readers/epub/book_stream.h"

#include <new>

#include "readers/common/reader_error.h"
#include "readers/html/dom.h"
#include "readers/html/page_charset.h"
#include "readers/html/page_properties.h"
#include "sectex/base.h"

namespace epub {
namespace {

// How far one step of a walk may fill the queue beyond what is pending before Read looks at the
// host's cancel again.
constexpr size_t kPauseBytes = 64 * 1024;

}  // namespace

// The tree points into text, which is still alive here: members are destroyed after this body has
// run.
Page::~Page() {
  if (output) gumbo_destroy_output(&kGumboDefaultOptions, output);
}

BookStream::BookStream(const kit::Package &package, const Book &book, kit::NameTable &names,
                       const html::ElementStyles &styles, uint64_t maxPartBytes)
    : package_(package), book_(book), names_(names), styles_(styles), maxPartBytes_(maxPartBytes) {
  queue_.Charset(SX_CHARSET_UTF8);
  // Every entry comes first: with an outline present from the start, no
  // paragraph before the first chapter is taken for a heading by its looks.
  for (const OutlineItem &item : book_.outline) queue_.OutlineEntry(item.level, 0, item.text);
  // Headings the table of contents leaves out are numbered after its entries: with 12 of them, the
  // next heading becomes 13.
  cursor_.entries = static_cast<uint32_t>(book_.outline.size());
}

void BookStream::StartPage() {
  // Counted at once, so while a walk is open its item is next_ - 1; the status in Read allows for
  // that.
  const size_t item = next_++;
  auto page = std::make_unique<Page>();
  const std::string bytes = ReadWholePart(package_, book_.spine[item].entry, maxPartBytes_);
  page->text = html::PageText(bytes, html::DecidePageCharset(bytes, ""));
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the parser's error list is not read: keep none
  page->output = gumbo_parse_with_options(&options, page->text.data(), page->text.size());
  if (!page->output) throw std::bad_alloc();
  page->body = html::BodyOf(page->output->root);
  // Indexing the page adds its notes to the shared list, so growth of the list tells whether this
  // page must be kept.
  const size_t notesBefore = notes_.bodies[0].size() + notes_.bodies[1].size();
  page->index = std::make_unique<html::PageIndex>(page->body, notes_);
  pageHasNotes_ = notes_.bodies[0].size() + notes_.bodies[1].size() > notesBefore;
  // New notes get the position this page will take in notePages_ once finished. With two pages
  // kept and notes growing from 5 to 7, ids 6 and 7 belong to page 2; until FinishPage stores it,
  // NotePage returns null for them.
  for (int kind = 0; kind < 2; ++kind)
    noteOwners_[kind].resize(notes_.bodies[kind].size(), notePages_.size());
  page->hooks = std::make_unique<BookHooks>(package_, book_, item, cursor_);
  page->context = std::make_unique<html::WalkContext>(
      html::WalkContext{*page->index, styles_, names_, *page->hooks, true, item == 0, false,
                        !book_.outlineLeads, book_.headingShift});
  if (!sawText_ && !html::TextOf(page->body, 1).empty()) sawText_ = true;

  // The document's start: where links to the whole file lead, and the
  // heading of the outline entry that names the file alone.
  if (book_.startLinked[item]) {
    const std::string name = TargetName(book_, item, "");
    queue_.LinkTarget(static_cast<uint32_t>(names_.IdOf("#" + name)), name);
  }
  walk_ = std::make_unique<html::TreeWalk>(*page->context, queue_, page->body);
  const auto &selects = book_.selects[item];
  if (const auto start = selects.find(std::string_view()); start != selects.end()) {
    // Entries are numbered from 1, hence the - 1. The cursor moves before the walk begins, so that
    // the document's first headings already fall below this entry.
    cursor_.Selected(book_.outline[start->second - 1].level);
    walk_->SelectAtStart(start->second);
  }
  // Moving the pointer leaves the Page itself in place, so what the walk refers to stays valid.
  page_ = std::move(page);
}

void BookStream::FinishPage() {
  // The walk goes first, as it works on the page's context and tree.
  walk_.reset();
  if (pageHasNotes_) notePages_.push_back(std::move(page_));
  page_.reset();
}

const Page *BookStream::NotePage(int kind, int32_t id) const {
  if (kind < 0 || kind > 1 || id < 1 || static_cast<size_t>(id) > noteOwners_[kind].size()) return nullptr;
  const size_t owner = noteOwners_[kind][static_cast<size_t>(id) - 1];
  return owner < notePages_.size() ? notePages_[owner].get() : nullptr;
}

void BookStream::Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status,
                      const kit::HostCancel &cancel) {
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  cancel.Check();
  // An open walk is resumed by the next call; a new document is parsed only when the queue still
  // lacks bytes for this chunk.
  while (queue_.size() < limit && (walk_ || next_ < book_.spine.size())) {
    if (!walk_) StartPage();
    if (walk_->Walk(queue_.pending() + kPauseBytes, cancel)) FinishPage();
    cancel.Check();
  }
  if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
  *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
  // The status counts finished documents up to 99: with the fourth of 10 being walked it is 3 * 99
  // / 10 = 29. With all walked but tokens still queued it is 99, so 100 comes only with the last
  // bytes.
  const bool done = !walk_ && next_ == book_.spine.size() && queue_.empty();
  *status = done ? 100 : static_cast<int32_t>((next_ - (walk_ ? 1 : 0)) * 99 / book_.spine.size());
}

}  // namespace epub
