/*
 * Turns a PDF stream into tokens in queue_, which the caller drains in chunks. Begin opens the
 * document once and gathers what concerns it as a whole: properties, headings, links and tagged
 * tables. Read then writes the pages strictly in order until the queue holds enough for the
 * caller's buffer, and Finish flushes what is left after the last page. anchors_ ties headings,
 * link targets and tables to their pages, while held_ and carried_ pass unfinished text and places
 * from one page to the next. An error thrown while either call works is kept in streamError_, and
 * every later Read returns it.
 */
#include "readers/pdf/pdf_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "readers/common/limits.h"
#include "readers/pdf/pdf_date.h"
#include "readers/pdf/pdf_limits.h"
#include "readers/pdf/xmp_metadata.h"
#include "sectex/tokens.h"

namespace pdf {
namespace {

// Pages read ahead to learn the running headers and footers from.
constexpr int32_t kSamplePages = 12;
// Where a PDF's signature may stand: some writers put bytes before it.
constexpr size_t kSignatureWindow = 1024;

// Addresses a link may lead to: the web and mail, never a file, a program
// or a script.
bool AllowedAddress(const std::string &uri) {
  static const char *const kSchemes[] = {"http://", "https://", "mailto:", "ftp://"};
  for (const char *scheme : kSchemes) {
    if (uri.size() > std::strlen(scheme) && uri.compare(0, std::strlen(scheme), scheme) == 0) return true;
  }
  return false;
}

// The name of the place an internal link leads to.
std::string TargetName(const Destination &place) {
  // Pages count from 0 but names from 1, and y loses its fraction: page 2 at y 140.7 gives
  // "page3-140", and a y of 0 or less gives "page3". Places on one page whose y differs only in
  // the fraction, or only in x, share a name.
  std::string name = "page" + std::to_string(place.page + 1);
  if (place.y > 0) name += "-" + std::to_string(static_cast<int>(place.y));
  return name;
}

void Warn(const std::string &message) { std::fprintf(stderr, "sectex: warning: %s\n", message.c_str()); }

bool StartsLikePdf(kit::InputStream &input) {
  char head[kSignatureWindow];
  size_t got = 0;
  if (!input.SeekTo(0)) throw kit::ReaderError(SX_RERR_IO);
  // One read may return less than was asked for, so reading goes on until the window is full or
  // the input ends. All five bytes of the signature must lie in the window, so the last offset
  // that counts is 1019.
  while (got < sizeof(head)) {
    const int64_t read = input.Read(head + got, sizeof(head) - got);
    if (read < 0) throw kit::ReaderError(SX_RERR_IO);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  return std::string_view(head, got).find("%PDF-") != std::string_view::npos;
}

}  // namespace

// Only non-zero codes are recorded, so a later success does not wipe the error that Pass hands
// out.
int32_t PdfReader::Fail(int32_t code) {
  if (code) lastError_ = code;
  return code;
}

void PdfReader::Open(sx_word *stream) {
  input_ = std::make_unique<kit::InputStream>(stream);
  if (!StartsLikePdf(*input_)) throw kit::ReaderError(SX_RERR_PDF_DAMAGED);
  // A budget of 0 in the host's choices means the default one.
  const uint64_t budget = choices_.inflationBudget ? choices_.inflationBudget : kDefaultMemoryBudget;
  document_ = std::make_unique<PdfDocument>(*input_, budget);
  document_->WatchCancel(&cancel_);
  // An empty password is not tried: a document that needs one fails at once with the code that
  // says so.
  if (document_->NeedsPassword() &&
      (choices_.password.empty() || !document_->Authenticate(choices_.password))) {
    throw kit::ReaderError(SX_RERR_NEEDS_PASSWORD);
  }
  pages_ = document_->PageCount();
  if (pages_ > kMaxPages) throw kit::ReaderError(SX_RERR_PDF_OVER_LIMIT);
}

void PdfReader::WarnIfRepaired() {
  // The library repairs when it first meets the damage, at open or later.
  if (warnedRepair_ || !document_->Repaired()) return;
  warnedRepair_ = true;
  Warn("the PDF is damaged; it was repaired and may have lost some of its text");
}

XmpFields PdfReader::ReadXmp() {
  std::string packet;
  try {
    if (!document_->Xmp(packet)) {
      Warn("the PDF's XMP metadata is larger than 1 MiB and is not read");
      return {};
    }
    // An empty packet means there is nothing to parse, so it gives empty fields without a warning.
    return packet.empty() ? XmpFields{} : ParseXmp(packet);
  } catch (const kit::ReaderError &error) {
    // Broken metadata loses only itself; running out of memory or input does not pass.
    const int32_t code = error.code();
    if (code == SX_RERR_MEMORY || code == SX_RERR_IO || code == SX_RERR_PDF_OVER_LIMIT) throw;
    Warn("the PDF's XMP metadata cannot be read and is left out");
    return {};
  }
}

void PdfReader::ReadProperties() {
  // The information dictionary wins: writers that keep both in step start
  // from it, and an edit by a tool that knows only the dictionary leaves a
  // stale packet behind. The packet fills what the dictionary lacks.
  const XmpFields xmp = ReadXmp();
  static const struct {
    const char *key, *property;
    bool date;
    std::string XmpFields::*fallback;
  } kFields[] = {{"Title", "title", false, &XmpFields::title},
                 {"Author", "author", false, &XmpFields::author},
                 {"Subject", "subject", false, nullptr},
                 {"Keywords", "keywords", false, nullptr},
                 {"CreationDate", "created", true, &XmpFields::created},
                 {"ModDate", "modified", true, &XmpFields::modified}};
  for (const auto &field : kFields) {
    const std::string value = document_->Info(field.key);
    std::string text = field.date ? IsoDate(value) : value;
    // A date that IsoDate turns into an empty string counts as lacking, so the packet's date takes
    // its place. Subject and keywords have no fallback and come from the dictionary alone.
    if (text.empty() && field.fallback) text = xmp.*field.fallback;
    if (!text.empty()) kit::AppendProperty(properties_, field.property, text);
  }
  std::string language = document_->Language();
  if (language.empty()) language = xmp.language;
  if (!language.empty()) kit::AppendProperty(properties_, "language", language);
}

void PdfReader::ReadOutline() {
  const std::vector<OutlineItem> items = document_->Outline();
  uint32_t number = 0;
  for (const OutlineItem &item : items) {
    // Levels below the sixth are the sixth's: the module knows six.
    const auto level = static_cast<uint32_t>(std::min(item.level, 5));
    const std::string_view title = kit::Utf8Prefix(item.title, kit::kMaxNameBytes);
    queue_.OutlineEntry(level, 0, title);
    // titles_ keeps its own copy because title is only a view into item, and items is gone when
    // WriteMarkers needs the text.
    titles_.emplace_back(title);
    ++number;
    const Destination &place = item.destination;
    // An entry that leads to no page of the document keeps its number and its place in the
    // outline, but gets no anchor. Numbers start at 1, so that 0 in an anchor means no entry, as
    // for link targets.
    if (place.page >= 0 && place.page < pages_) {
      anchors_[static_cast<size_t>(place.page)].push_back(Anchor{place.x, place.y, number, {}});
    }
  }
  hasOutline_ = number > 0;
}

// All links are read before any page is written, since a link on page 9 may lead back to page 2,
// whose anchor must be there when that page is laid out. ReadTables must come later, because
// ReadPage hands these link areas to the text extraction.
void PdfReader::ReadLinks() {
  for (int32_t page = 0; page < pages_; ++page) {
    cancel_.Check();
    for (const PageLink &link : document_->Links(page)) {
      std::string name;
      if (!link.uri.empty()) {
        // A refused address gets no link area.
        if (!AllowedAddress(link.uri) || link.uri.size() > kit::kMaxNameBytes) continue;
        name = link.uri;
      } else {
        if (link.destination.page < 0 || link.destination.page >= pages_) continue;
        const std::string target = TargetName(link.destination);
        auto &places = anchors_[static_cast<size_t>(link.destination.page)];
        bool known = false;
        // Several links to one place share one anchor. Outline anchors have an empty target, so
        // they match no name here.
        for (const Anchor &anchor : places) known = known || anchor.target == target;
        if (!known) places.push_back(Anchor{link.destination.x, link.destination.y, 0, target});
        name = "#" + target;
      }
      linkAreas_[static_cast<size_t>(page)].emplace_back(link.area, names_.IdOf(name));
    }
  }
}

void PdfReader::ReadTables() {
  tables_ = std::make_unique<TaggedTables>(document_->Cells());
  writer_.SetTables(tables_.get());
  if (tables_->empty()) return;
  // The pages are read ahead for their cells, so that a table whose rows go
  // on over a page break is written whole where it starts.
  for (int32_t page = 0; page < pages_; ++page) {
    // Pages with cells are read here for the tables and again when their turn comes to be written;
    // the others are read only then.
    if (document_->HasCells(page)) tables_->Collect(page, ReadPage(page));
  }
  for (auto &[page, anchor] : tables_->Anchors())
    anchors_[static_cast<size_t>(page)].push_back(std::move(anchor));
}

int32_t PdfReader::Begin(const sx_word *identity, sx_word *stream) {
  // A second call fails without touching streamError_, so a reading already under way can go on.
  if (begun_) return Fail(SX_RERR_IO);
  begun_ = true;
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw kit::ReaderError(SX_RERR_IO);
    Open(stream);
    ReadProperties();
    // Both lists need one slot per page before the outline, links and tables are read, since these
    // index them by page without growing them.
    anchors_.resize(static_cast<size_t>(pages_));
    linkAreas_.resize(static_cast<size_t>(pages_));
    kit::SendSourceDescriptor(job_, callback_, identity);
    // styleText_ points into the member styleName_, so the name must not change while the style is
    // in use.
    styleText_ = SxText{styleName_.data(), styleName_.size()};
    writer_.SetStyle(kit::SendParagraphStyle(job_, callback_, styleText_, 0));
    queue_.Charset(SX_CHARSET_UTF8);
    // The structure tree's headings are trusted before the outline.
    if (document_->ReadStructureTree(pages_)) {
      // The outline is then not read at all, and titles_ stays empty. The flag also keeps Finish
      // from warning about missing headings.
      hasOutline_ = true;
    } else {
      ReadOutline();
    }
    ReadLinks();
    ReadTables();
    // The budget is tested once the links and table pages have been read, and again in WritePage
    // after each page's text is fetched.
    if (document_->OverBudget()) throw kit::ReaderError(SX_RERR_PDF_OVER_LIMIT);
    WarnIfRepaired();
  });
  // The document is dropped on failure, and Read returns the stored code before it looks at
  // document_.
  if (code) {
    streamError_ = code;
    document_.reset();
  }
  return Fail(code);
}

PageText PdfReader::PageAt(int32_t page) {
  // The front page is taken whatever number was asked for, so this relies on WritePage being
  // called for 0, 1, 2 and on. In a PDF of 40 pages, 0 to 11 come from the sample and 12 onwards
  // are read directly.
  if (!sample_.empty()) {
    PageText text = std::move(sample_.front());
    sample_.pop_front();
    return text;
  }
  return ReadPage(page);
}

PageText PdfReader::ReadPage(int32_t page) {
  try {
    PageText text = document_->Text(page, linkAreas_[static_cast<size_t>(page)]);
    // The lines read before the time ran out are kept and laid out as usual.
    if (text.cutShort) {
      Warn("page " + std::to_string(page + 1) + " takes longer than " +
           std::to_string(kPageTimeBudget.count()) + " s to read; the rest of it is left out");
    }
    return text;
  } catch (const kit::ReaderError &error) {
    // One broken page does not lose the others.
    if (error.code() != SX_RERR_PDF_DAMAGED) throw;
    Warn("page " + std::to_string(page + 1) + " is damaged and cannot be read");
    PageText empty;
    empty.unreadable = true;
    return empty;
  }
}

void PdfReader::WritePage(int32_t page) {
  if (page == 0) {
    // The running lines are learnt from the first pages before any is laid out.
    for (int32_t sampled = 0; sampled < std::min(pages_, kSamplePages); ++sampled) {
      cancel_.Check();
      sample_.push_back(ReadPage(sampled));
      running_.Learn(sample_.back());
    }
  }
  const PageText text = PageAt(page);
  if (document_->OverBudget()) throw kit::ReaderError(SX_RERR_PDF_OVER_LIMIT);
  std::vector<Anchor> anchors = std::move(carried_);
  // A moved-from vector has no promised content, so it is emptied before LayOutPage is given it to
  // fill for the next page.
  carried_.clear();
  // What lay below the last page's last line belongs to the top of this one.
  for (Anchor &anchor : anchors) anchor.x = anchor.y = 0;
  for (const Anchor &anchor : anchors_[static_cast<size_t>(page)]) anchors.push_back(anchor);
  if (text.lines.empty()) {
    if (!text.unreadable) Warn("page " + std::to_string(page + 1) + " has no text (scanned?)");
    // The held paragraph goes out before the markers to keep the reading order, and so does not
    // continue across a page without text.
    if (held_) writer_.Write(*held_);
    held_.reset();
    WriteMarkers(anchors);
    return;
  }
  std::vector<Paragraph> paragraphs = LayOutPage(text, running_, std::move(anchors), carried_);
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    Paragraph &paragraph = paragraphs[i];
    largestSize_ = std::max(largestSize_, paragraph.size);
    // A smallest size of 0 means that no paragraph has been measured yet.
    smallestSize_ = smallestSize_ == 0 ? paragraph.size : std::min(smallestSize_, paragraph.size);
    if (i == 0 && held_) {
      // Both sides must agree: the held paragraph may go on, and the new one looks like a
      // continuation. If it is the page's only paragraph, the joined text stays held and may run
      // on to a third page. With three paragraphs, the joined one and the second are written and
      // the third is held.
      if (held_->mayContinue && paragraph.continuation) {
        JoinLine(held_->spans, paragraph.spans);
        for (std::string &target : paragraph.targets) held_->targets.push_back(std::move(target));
        held_->mayContinue = paragraph.mayContinue && paragraphs.size() == 1;
        if (paragraphs.size() == 1) return;
        writer_.Write(*held_);
        held_.reset();
        continue;
      }
      writer_.Write(*held_);
      held_.reset();
    }
    // The page's last paragraph waits, since only the next page shows whether it ends here.
    if (i + 1 == paragraphs.size()) {
      held_ = std::move(paragraph);
    } else {
      writer_.Write(paragraph);
    }
  }
}

void PdfReader::WriteMarkers(const std::vector<Anchor> &anchors) {
  bool written = false;
  for (const Anchor &anchor : anchors) {
    if (anchor.table >= 0) {
      writer_.WriteTable(anchor.table);
      written = true;
    }
    if (!anchor.entry) continue;
    // The heading of a chapter that has no text of its own: its title.
    Paragraph heading;
    heading.entry = anchor.entry;
    // Entries count from 1 and titles_ from 0, hence the shift.
    heading.spans.push_back(Span{titles_[anchor.entry - 1], 0, 0, false, false, -1});
    writer_.Write(heading);
    written = true;
  }
  if (!written) writer_.WriteEmpty();
}

void PdfReader::Finish() {
  WarnIfRepaired();
  if (held_) writer_.Write(*held_);
  held_.reset();
  // Places below the last line of the last page.
  bool headings = false;
  // Markers are written only for a heading or a table. With link targets alone, WriteMarkers would
  // end the document with an empty paragraph.
  for (const Anchor &anchor : carried_) headings = headings || anchor.entry || anchor.table >= 0;
  if (headings) WriteMarkers(carried_);
  carried_.clear();
  // Sizes less than one unit apart count as equal: 11 and 11.5 bring the warning, 10 and 12 do
  // not.
  if (!hasOutline_ && largestSize_ - smallestSize_ < 1) {
    Warn("the PDF has no outline and no larger headings: it is read as one section");
  }
}

// The status reaches 100 only when the last page is written and the queue is drained. Until then
// it follows the pages laid out, not the bytes handed over: 5 of 10 pages give 49, and all 10 give
// 99.
int32_t PdfReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  if (!buffer || !length || !status) return Fail(SX_RERR_BUFFER);
  if (streamError_) return Fail(streamError_);
  if (!document_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
    cancel_.Check();
    // A page may queue more than the limit; the surplus waits for the next call, which may then
    // need no new page.
    while (!finished_ && queue_.size() < limit) {
      if (nextPage_ < pages_) {
        WritePage(nextPage_++);
        cancel_.Check();
      } else {
        Finish();
        finished_ = true;
      }
    }
    // A front unit that does not fit the buffer is an error, which is kept like any other thrown
    // here.
    if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
    *length = static_cast<int32_t>(queue_.Drain(buffer, limit));
    *status = finished_ && queue_.empty() ? 100 : (pages_ > 0 ? nextPage_ * 99 / pages_ : 0);
  });
  if (code) {
    streamError_ = code;
    *length = 0;
  }
  return Fail(code);
}

int32_t PdfReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

intptr_t PdfReader::Pass(intptr_t a, intptr_t b) {
  // A result of 1 means not handled, and 0 that the answer was written through a, which holds the
  // address of the caller's variable.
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

}  // namespace pdf
