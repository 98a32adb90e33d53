// MuPDF behind plain C++: a context whose allocator counts against the
// budget, a stream over the host's input, and calls whose library errors
// become ReaderErrors once the library's own error frame is left.
#include "readers/pdf/pdf_document.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "readers/common/reader_error.h"
#include "readers/pdf/pdf_limits.h"

namespace pdf {

// What the library holds: every block carries its size in front, so that
// frees and reallocations keep the count right.
struct PdfDocument::Budget {
  // used counts the sizes the library asked for, without the headers, and stays at or below limit,
  // so that limit - used in the allocator cannot wrap.
  uint64_t limit = 0;
  uint64_t used = 0;
  uint64_t refusals = 0;
  // A single block of a quarter of the budget was refused: no emptying of
  // the library's cache makes room for it, so the document is a bomb.
  bool exceeded = false;
  void Refuse(size_t size) {
    // The count lets ThrowCaught tell a memory error caused by the budget from one of the machine.
    ++refusals;
    // With a limit of 1 GiB, a refused block of more than 256 MiB sets the flag. A smaller one may
    // still fit once the cache has given something back.
    if (size > limit / 4) exceeded = true;
  }
};

// What NextBytes and SeekBytes reach through the stream's state pointer. failed stays set once the
// input has failed, so every later library error is reported as an input error.
struct PdfDocument::StreamState {
  kit::InputStream *input = nullptr;
  bool failed = false;
  unsigned char buffer[64 * 1024];
};

namespace {

constexpr size_t kHeader = 16;  // keeps the blocks' alignment

using Budget = PdfDocument::Budget;

// A null answer is not yet a failure: the library evicts from its store and asks again. Only when
// that does not help does it throw its memory error.
void *Allocate(void *user, size_t size) {
  auto *budget = static_cast<Budget *>(user);
  if (size > budget->limit - budget->used) {
    budget->Refuse(size);
    return nullptr;
  }
  auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof(size));
  budget->used += size;
  return block + kHeader;
}

void Release(void *user, void *pointer) {
  if (!pointer) return;
  auto *budget = static_cast<Budget *>(user);
  // The caller's pointer lies kHeader bytes into the real block, and the size stands at the
  // block's start.
  unsigned char *block = static_cast<unsigned char *>(pointer) - kHeader;
  size_t size = 0;
  std::memcpy(&size, block, sizeof(size));
  budget->used -= size;
  std::free(block);
}

// When it answers null, the old block and its count are untouched, as the library still owns that
// block.
void *Reallocate(void *user, void *pointer, size_t size) {
  if (!pointer) return Allocate(user, size);
  auto *budget = static_cast<Budget *>(user);
  unsigned char *block = static_cast<unsigned char *>(pointer) - kHeader;
  size_t old = 0;
  std::memcpy(&old, block, sizeof(old));
  // Only the growth must fit: going from 100 to 300 bytes needs 200 free. A shrinking block passes
  // even when the budget is used up.
  if (size > old && size - old > budget->limit - budget->used) {
    budget->Refuse(size);
    return nullptr;
  }
  auto *moved = static_cast<unsigned char *>(std::realloc(block, size + kHeader));
  if (!moved) return nullptr;
  std::memcpy(moved, &size, sizeof(size));
  budget->used = budget->used - old + size;
  return moved + kHeader;
}

// The library reports repairs and oddities here; the reader says what
// matters itself, so these are dropped.
void Quiet(void *, const char *) {}

// The stream's refill: it sets rp and wp around the new bytes and hands out the first of them
// itself, or EOF when the input has ended.
int NextBytes(fz_context *ctx, fz_stream *stream, size_t) {
  auto *state = static_cast<PdfDocument::StreamState *>(stream->state);
  const int64_t got = state->input->Read(state->buffer, sizeof(state->buffer));
  if (got < 0) {
    state->failed = true;
    fz_throw(ctx, FZ_ERROR_GENERIC, "the input cannot be read");
  }
  stream->rp = state->buffer;
  stream->wp = state->buffer + got;
  // pos is the input offset of wp, the end of the buffered bytes. The library works out its
  // reading place from it by subtracting what is still unread.
  stream->pos += got;
  if (got == 0) return EOF;
  return *stream->rp++;
}

// The library turns a relative seek into an absolute one before it calls this, so anything but
// SEEK_END counts from the start.
void SeekBytes(fz_context *ctx, fz_stream *stream, int64_t offset, int whence) {
  auto *state = static_cast<PdfDocument::StreamState *>(stream->state);
  const auto size = static_cast<int64_t>(state->input->size());
  int64_t target = whence == SEEK_END ? size + offset : offset;
  // Targets outside the input are moved to its ends: in a file of 1000 bytes, 1024 before the end
  // is -24 and becomes 0.
  if (target < 0) target = 0;
  if (target > size) target = size;
  if (!state->input->SeekTo(static_cast<uint64_t>(target))) {
    state->failed = true;
    fz_throw(ctx, FZ_ERROR_GENERIC, "the input cannot be read");
  }
  stream->pos = target;
  // An empty buffer makes the next read call NextBytes, so no bytes from the old place are handed
  // out.
  stream->rp = stream->wp = state->buffer;
}

void KeepState(fz_context *, void *) {}  // the document owns the state

bool NameSays(const char *name, const char *word) { return name && std::strstr(name, word) != nullptr; }

Box BoxOf(const fz_rect &rect) { return Box{rect.x0, rect.y0, rect.x1, rect.y1}; }

void AppendUtf8(std::string &text, int c) {
  char bytes[FZ_UTFMAX];
  const int n = fz_runetochar(bytes, c);
  text.append(bytes, static_cast<size_t>(n));
}

// The name id of the link whose area holds the character's middle, -1 for none.
int32_t LinkAt(const std::vector<std::pair<Box, int32_t>> &links, const fz_quad &quad) {
  if (links.empty()) return -1;
  // Two opposite corners give the middle of a turned character as well.
  const float x = (quad.ll.x + quad.ur.x) / 2;
  const float y = (quad.ll.y + quad.ur.y) / 2;
  // Edges count as inside, and where areas overlap the first link in the list wins.
  for (const auto &[area, id] : links) {
    if (x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1) return id;
  }
  return -1;
}

// A heading's characters, as their places in the page's text (counted over
// every character of every text block, in order).
struct MarkedRange {
  size_t begin = 0, end = 0;
  int level = 0;
  int32_t cell = -1;
};

// What the marked-content hooks see while one page runs. The hooks are
// called from inside the library, so they touch only fixed tables.
struct Tagging {
  // Deeper nesting than kDepth is counted but not recorded, and ranges beyond kRanges are dropped.
  // Text there reads as unmarked.
  static constexpr int kDepth = 64;
  static constexpr int kRanges = 512;
  const std::map<int32_t, int> *marks = nullptr;
  const std::map<int32_t, int32_t> *cells = nullptr;
  fz_stext_page *page = nullptr;
  void (*bdc)(fz_context *, pdf_processor *, const char *, pdf_obj *, pdf_obj *) = nullptr;
  void (*bmc)(fz_context *, pdf_processor *, const char *) = nullptr;
  void (*emc)(fz_context *, pdf_processor *) = nullptr;
  // The number of open marked-content sequences. level, cell and start are parallel stacks indexed
  // by it, with level 0 and cell -1 for a sequence that marks nothing.
  int depth = 0;
  int level[kDepth] = {};
  int32_t cell[kDepth] = {};
  size_t start[kDepth] = {};
  MarkedRange ranges[kRanges];
  int count = 0;
};
// The hooks get no pointer of ours from the library, so the state of the running page is found
// here. Text sets it before the content runs and clears it before the state goes out of scope.
thread_local Tagging *tagging = nullptr;

// Must count exactly as charIndex does in Text, spaces included and other block types left out,
// since the ranges are compared with that index.
size_t CharsSoFar(const fz_stext_page *page) {
  size_t count = 0;
  for (const fz_stext_block *block = page->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (const fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
      for (const fz_stext_char *ch = line->first_char; ch; ch = ch->next) ++count;
    }
  }
  return count;
}

void Enter(int level, int32_t cell) {
  Tagging &state = *tagging;
  if (state.depth < Tagging::kDepth) {
    state.level[state.depth] = level;
    state.cell[state.depth] = cell;
    // Counting walks the whole page so far, so it is done only for sequences that mark a heading
    // or a cell.
    state.start[state.depth] = level || cell >= 0 ? CharsSoFar(state.page) : 0;
  }
  // Counted even past the tables' end, so that each end still meets its own begin.
  ++state.depth;
}

void MarkedBegin(fz_context *ctx, pdf_processor *proc, const char *tag, pdf_obj *raw, pdf_obj *cooked) {
  int level = 0;
  int32_t cell = -1;
  // The marked-content id ties this sequence to the structure tree. Without one, or with one the
  // tree does not list, the sequence is entered as unmarked, to keep the nesting in step.
  pdf_obj *mcid = pdf_dict_get(ctx, cooked, PDF_NAME(MCID));
  if (mcid && pdf_is_int(ctx, mcid)) {
    const auto found = tagging->marks->find(pdf_to_int(ctx, mcid));
    if (found != tagging->marks->end()) level = found->second;
    const auto inCell = tagging->cells->find(pdf_to_int(ctx, mcid));
    if (inCell != tagging->cells->end()) cell = inCell->second;
  }
  Enter(level, cell);
  tagging->bdc(ctx, proc, tag, raw, cooked);
}

void MarkedBeginPlain(fz_context *ctx, pdf_processor *proc, const char *tag) {
  Enter(0, -1);
  tagging->bmc(ctx, proc, tag);
}

// Closes the innermost sequence and records its characters if it was marked. An end without a
// begin leaves the stack alone but is still passed on to the library.
void MarkedEnd(fz_context *ctx, pdf_processor *proc) {
  Tagging &state = *tagging;
  if (state.depth > 0) {
    --state.depth;
    const int at = state.depth;
    if (at < Tagging::kDepth && (state.level[at] || state.cell[at] >= 0) && state.count < Tagging::kRanges) {
      // Appended as sequences end, so an inner range stands before the one around it; rangeAt in
      // Text relies on that order.
      state.ranges[state.count++] =
          MarkedRange{state.start[at], CharsSoFar(state.page), state.level[at], state.cell[at]};
    }
  }
  state.emc(ctx, proc);
}

// What stops a page while the library runs it: the host's cancel and the
// page's time budget, asked from the device's calls (every kWatchEvery-th)
// since the library offers no callback of its own. Either sets the cookie's
// abort flag, which the content interpreter checks before each operator.
struct PageWatch {
  static constexpr unsigned kWatchEvery = 32;
  const kit::HostCancel *cancel = nullptr;
  std::chrono::steady_clock::time_point deadline;
  // Handed to the library for the run. Setting its abort flag ends the run quietly, without a
  // library error, so Text has to look at stop afterwards.
  fz_cookie cookie{};
  fz_device original{};  // the text device's own calls
  unsigned calls = 0;
  PageStop stop = PageStop::kNone;
};
// Found through the thread for the same reason as tagging: a device call brings nothing of ours
// along.
thread_local PageWatch *watch = nullptr;

void Tick() {
  PageWatch &state = *watch;
  // The first call asks, then the 33rd, the 65th and so on, which keeps clock reads rare. Once
  // stopped, the reason stays as first set.
  if (state.stop != PageStop::kNone || state.calls++ % PageWatch::kWatchEvery != 0) return;
  if (state.cancel && state.cancel->requested()) {
    state.stop = PageStop::kCancelled;
  } else if (std::chrono::steady_clock::now() > state.deadline) {
    state.stop = PageStop::kOverTime;
  }
  if (state.stop != PageStop::kNone) state.cookie.abort = 1;
}

// A device call that asks the watch first, then does what the text device does.
template <auto Field>
struct Watched;
// The argument types are deduced from the member pointer, so one template fits every device
// callback whatever its signature.
template <typename... Args, void (*fz_device::*Field)(fz_context *, fz_device *, Args...)>
struct Watched<Field> {
  static void Call(fz_context *ctx, fz_device *device, Args... args) {
    Tick();
    // A callback the text device does not have is skipped after the tick, so a page that draws
    // only paths can still be stopped.
    if (auto own = watch->original.*Field) own(ctx, device, args...);
  }
  static void Install(fz_device *device) { device->*Field = Call; }
};

void WatchDevice(fz_device *device, PageWatch &state) {
  // Copied before the first Install: afterwards the device holds Call itself, and a copy made then
  // would have it call itself without end. Closing and dropping the device keep their own
  // callbacks.
  state.original = *device;
  Watched<&fz_device::fill_text>::Install(device);
  Watched<&fz_device::stroke_text>::Install(device);
  Watched<&fz_device::clip_text>::Install(device);
  Watched<&fz_device::clip_stroke_text>::Install(device);
  Watched<&fz_device::ignore_text>::Install(device);
  Watched<&fz_device::fill_path>::Install(device);
  Watched<&fz_device::stroke_path>::Install(device);
  Watched<&fz_device::fill_shade>::Install(device);
  Watched<&fz_device::fill_image>::Install(device);
  Watched<&fz_device::fill_image_mask>::Install(device);
}

}  // namespace

// Runs body inside the library's error frame. body must not throw or return past that frame, which
// would leave it on the context's stack. A library error jumps out of body without running
// destructors, so body should hold no C++ objects that own something.
template <typename Body>
void PdfDocument::Call(Body &&body) {
  bool failed = false;
  fz_try(ctx_) { body(); }
  fz_catch(ctx_) { failed = true; }
  if (failed) ThrowCaught();
}

// Turns the error just caught into a code, the most telling cause first: a failed input also
// reaches the library as a plain error and would otherwise pass for a damaged file.
void PdfDocument::ThrowCaught() {
  if (state_->failed) throw kit::ReaderError(SX_RERR_IO);
  if (budget_->exceeded) throw kit::ReaderError(SX_RERR_PDF_OVER_LIMIT);
  if (fz_caught(ctx_) == FZ_ERROR_MEMORY) {
    // Out of the budget rather than out of the machine's memory.
    throw kit::ReaderError(budget_->refusals ? SX_RERR_PDF_OVER_LIMIT : SX_RERR_MEMORY);
  }
  throw kit::ReaderError(SX_RERR_PDF_DAMAGED);
}

PdfDocument::PdfDocument(kit::InputStream &input, uint64_t memoryBudget)
    : budget_(std::make_unique<Budget>()), state_(std::make_unique<StreamState>()) {
  // Budget and stream state are filled in before the context exists, because the library allocates
  // through the first at once and keeps plain pointers to both.
  budget_->limit = memoryBudget;
  state_->input = &input;
  fz_alloc_context alloc{budget_.get(), Allocate, Reallocate, Release};
  // The cache gets at most a quarter of the budget: 64 MiB of 1 GiB, but 25 MiB of 100 MiB. No
  // locks are given, so one thread at a time may use the document.
  ctx_ = fz_new_context(&alloc, nullptr, std::min<uint64_t>(kStoreBytes, memoryBudget / 4));
  if (!ctx_) throw kit::ReaderError(budget_->exceeded ? SX_RERR_PDF_OVER_LIMIT : SX_RERR_MEMORY);
  fz_set_warning_callback(ctx_, Quiet, nullptr);
  fz_set_error_callback(ctx_, Quiet, nullptr);
  try {
    if (input.size() == 0) throw kit::ReaderError(SX_RERR_PDF_DAMAGED);
    Call([&] {
      // Stored in the member at once, so that Close drops the stream if opening the document then
      // fails.
      stream_ = fz_new_stream(ctx_, state_.get(), NextBytes, KeepState);
      stream_->seek = SeekBytes;
      pdf_document *pdf = pdf_open_document_with_stream(ctx_, stream_);
      doc_ = &pdf->super;
    });
  } catch (...) {
    // A constructor that throws has no destructor run.
    Close();
    throw;
  }
}

// Everything is released through the context, so the context goes last. The drops accept null,
// which covers a document that failed to open, and the cleared pointers make a second call do
// nothing.
void PdfDocument::Close() {
  if (!ctx_) return;
  fz_drop_document(ctx_, doc_);
  fz_drop_stream(ctx_, stream_);
  fz_drop_context(ctx_);
  doc_ = nullptr;
  stream_ = nullptr;
  ctx_ = nullptr;
}

// The members are destroyed after this body, so the budget is still there when the library frees
// its blocks.
PdfDocument::~PdfDocument() { Close(); }

void PdfDocument::WatchCancel(const kit::HostCancel *cancel) { cancel_ = cancel; }

bool PdfDocument::OverBudget() const { return budget_->exceeded; }

bool PdfDocument::NeedsPassword() {
  int needs = 0;
  Call([&] { needs = fz_needs_password(ctx_, doc_); });
  return needs != 0;
}

bool PdfDocument::Authenticate(const std::string &password) {
  int opened = 0;
  // Success has several nonzero values, depending on which password matched, so anything but 0
  // opens the document.
  Call([&] { opened = fz_authenticate_password(ctx_, doc_, password.c_str()); });
  return opened != 0;
}

bool PdfDocument::Repaired() {
  int repaired = 0;
  // Tells of repairs made up to now; loading a further object can still set one off.
  Call([&] { repaired = pdf_was_repaired(ctx_, pdf_document_from_fz_document(ctx_, doc_)); });
  return repaired != 0;
}

int32_t PdfDocument::PageCount() {
  int count = 0;
  Call([&] { count = fz_count_pages(ctx_, doc_); });
  return count;
}

// May leave by a library error, so it must be called inside an error frame, as TryResolve does. A
// null or external address gives the default destination.
Destination PdfDocument::Resolve(const char *uri) {
  Destination place;
  if (!uri || fz_is_external_link(ctx_, uri)) return place;
  float x = 0, y = 0;
  const fz_location location = fz_resolve_link(ctx_, doc_, uri, &x, &y);
  place.page = fz_page_number_from_location(ctx_, doc_, location);
  // The library gives NaN for a coordinate the destination leaves open; 0 stands in for it.
  place.x = std::isfinite(x) ? x : 0;
  place.y = std::isfinite(y) ? y : 0;
  return place;
}

// Has an error frame of its own instead of using Call, so that one bad bookmark does not cost the
// whole outline.
int32_t PdfDocument::PageNumber(int chapter, int page) {
  int number = -1;
  fz_var(number);
  fz_try(ctx_) { number = fz_page_number_from_location(ctx_, doc_, fz_make_location(chapter, page)); }
  fz_catch(ctx_) { number = -1; }
  return number;
}

// On failure *place keeps what it held, as the error leaves before the assignment.
bool PdfDocument::TryResolve(const char *uri, Destination *place) {
  bool resolved = true;
  fz_try(ctx_) { *place = Resolve(uri); }
  fz_catch(ctx_) { resolved = false; }
  return resolved;
}

std::vector<OutlineItem> PdfDocument::Outline() {
  fz_outline *root = nullptr;
  Call([&] { root = fz_load_outline(ctx_, doc_); });
  std::vector<OutlineItem> items;
  // Depth first, by an explicit stack: a hostile outline may nest deeply.
  std::vector<std::pair<fz_outline *, int>> pending;
  if (root) pending.emplace_back(root, 0);
  while (!pending.empty() && items.size() < kMaxOutlineItems) {
    auto [node, level] = pending.back();
    pending.pop_back();
    // The sibling is pushed before the child, so the child is taken first and the items come in
    // reading order: A with child B and sibling C gives A, B, C.
    if (node->next) pending.emplace_back(node->next, level);
    // Levels run from 0 to kMaxOutlineDepth - 1; anything deeper is left out with all below it.
    if (node->down && level + 1 < kMaxOutlineDepth) pending.emplace_back(node->down, level + 1);
    OutlineItem item;
    item.level = level;
    if (node->title) item.title = node->title;
    // An entry that leads out of the document keeps its title and level but gets no destination.
    if (node->uri && !fz_is_external_link(ctx_, node->uri)) {
      item.destination.page = PageNumber(node->page.chapter, node->page.page);
      item.destination.x = std::isfinite(node->x) ? node->x : 0;
      item.destination.y = std::isfinite(node->y) ? node->y : 0;
    }
    items.push_back(std::move(item));
  }
  fz_drop_outline(ctx_, root);
  return items;
}

std::vector<PageLink> PdfDocument::Links(int32_t page) {
  fz_page *loaded = nullptr;
  fz_link *links = nullptr;
  // fz_var keeps these values intact across the library's jump, so the cleanup below sees what was
  // really loaded.
  fz_var(loaded);
  fz_var(links);
  bool failed = false;
  fz_try(ctx_) {
    loaded = fz_load_page(ctx_, doc_, page);
    links = fz_load_links(ctx_, loaded);
  }
  fz_catch(ctx_) { failed = true; }
  if (failed) {
    // Only the page can need dropping here: loading the links is the last step, so on failure
    // there are none.
    fz_drop_page(ctx_, loaded);
    ThrowCaught();
  }
  std::vector<PageLink> found;
  size_t count = 0;
  // Skipped links count too, so a long chain of dead ones is also bounded.
  for (fz_link *link = links; link && count < kMaxLinksPerPage; link = link->next, ++count) {
    if (!link->uri) continue;
    PageLink entry;
    // Left in the library's page coordinates, the ones in which LinkAt compares areas with
    // characters.
    entry.area = BoxOf(link->rect);
    if (fz_is_external_link(ctx_, link->uri)) {
      entry.uri = link->uri;
    } else {
      // A destination that leads nowhere is no link.
      if (!TryResolve(link->uri, &entry.destination) || entry.destination.page < 0)
        continue;  // a destination that leads nowhere is no link
    }
    found.push_back(std::move(entry));
  }
  fz_drop_link(ctx_, links);
  fz_drop_page(ctx_, loaded);
  return found;
}

// Runs the page into the library's structured text, then cuts that into lines and spans. The two
// halves are joined by character positions: the hooks note ranges while the page runs, and the
// second half looks each character up in them.
PageText PdfDocument::Text(int32_t page, const std::vector<std::pair<Box, int32_t>> &links) {
  fz_page *loaded = nullptr;
  fz_stext_page *text = nullptr;
  fz_rect bounds{};
  fz_stext_options options{};
  // Leaves out characters that lie outside the page's box.
  options.flags = FZ_STEXT_MEDIABOX_CLIP;
  fz_var(loaded);
  fz_var(text);
  fz_var(bounds);
  bool failed = false;
  const auto index = static_cast<size_t>(page);
  // Pages without marks take the plain run and spare the hooks' counting.
  const bool tagged = (index < marks_.headings.size() && !marks_.headings[index].empty()) ||
                      (index < marks_.cells.size() && !marks_.cells[index].empty());
  Tagging state;
  fz_device *device = nullptr;
  pdf_processor *processor = nullptr;
  fz_var(device);
  fz_var(processor);
  PageWatch watching;
  watching.cancel = cancel_;
  // The time starts before the page is loaded, so a slow load uses up part of it, though it is
  // first looked at when something is drawn.
  watching.deadline = std::chrono::steady_clock::now() + kPageTimeBudget;
  fz_try(ctx_) {
    loaded = fz_load_page(ctx_, doc_, page);
    bounds = fz_bound_page(ctx_, loaded);
    text = fz_new_stext_page(ctx_, bounds);
    device = fz_new_stext_device(ctx_, text, &options);
    WatchDevice(device, watching);
    // Must be set before anything is drawn, since Tick follows it without a check.
    watch = &watching;
    if (!tagged) {
      fz_run_page_contents(ctx_, loaded, device, fz_identity, &watching.cookie);
    } else {
      // The page's content run with hooks on its marked content, so that
      // the structure tree's headings can be found in the text.
      auto *pdfPage = reinterpret_cast<pdf_page *>(loaded);
      fz_rect mediabox;
      fz_matrix ctm;
      pdf_page_transform(ctx_, pdfPage, &mediabox, &ctm);
      // "View" picks the optional content that is shown on a screen.
      processor = pdf_new_run_processor(ctx_, device, ctm, "View", nullptr, nullptr, &watching.cookie);
      state.marks = &marks_.headings[index];
      state.cells = &marks_.cells[index];
      state.page = text;
      // The processor's own operators are saved before they are replaced, because the hooks pass
      // each call on to them.
      state.bdc = processor->op_BDC;
      state.bmc = processor->op_BMC;
      state.emc = processor->op_EMC;
      processor->op_BDC = MarkedBegin;
      processor->op_BMC = MarkedBeginPlain;
      processor->op_EMC = MarkedEnd;
      tagging = &state;
      pdf_process_contents(ctx_, processor, pdf_document_from_fz_document(ctx_, doc_),
                           pdf_page_resources(ctx_, pdfPage), pdf_page_contents(ctx_, pdfPage),
                           &watching.cookie);
      pdf_close_processor(ctx_, processor);
    }
    // Closing lets the device finish its text, so it comes before the lines are read.
    fz_close_device(ctx_, device);
  }
  fz_always(ctx_) {
    // Both pointers lead to locals of this call and are cleared whether the run succeeded or not.
    tagging = nullptr;
    watch = nullptr;
    pdf_drop_processor(ctx_, processor);
    fz_drop_device(ctx_, device);
    fz_drop_page(ctx_, loaded);
  }
  fz_catch(ctx_) { failed = true; }
  // A cancelled run raises no library error and needs its own test. One that ran out of time goes
  // on with the text gathered so far.
  if (failed || watching.stop == PageStop::kCancelled) {
    fz_drop_stext_page(ctx_, text);
    if (!failed) throw kit::ReaderError(SX_RERR_IO);  // as a cancel between pages
    ThrowCaught();
  }

  PageText result;
  result.cutShort = watching.stop == PageStop::kOverTime;
  result.width = bounds.x1 - bounds.x0;
  result.height = bounds.y1 - bounds.y0;
  int32_t blockNumber = 0;
  size_t charIndex = 0;  // over every character, as the hooks counted them
  // The innermost marked range holding a character: ranges close inner first.
  auto rangeAt = [&state](size_t at) -> const MarkedRange * {
    for (int i = 0; i < state.count; ++i) {
      if (at >= state.ranges[i].begin && at < state.ranges[i].end) return &state.ranges[i];
    }
    return nullptr;
  };
  for (fz_stext_block *block = text->first_block; block; block = block->next, ++blockNumber) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
      // Left to right along the page, with a tilt of up to about 25 degrees: 0.9 is the cosine of
      // the baseline's angle.
      const bool horizontal = line->wmode == 0 && line->dir.x > 0.9f;
      Line out;
      out.block = blockNumber;
      out.horizontal = horizontal;
      fz_font *lastFont = nullptr;
      float lastSize = -1;
      float lastRight = 0;  // where the last character that is not a space ends
      // Ends the current line and starts an empty one of the same block and direction, so one
      // library line can give several. It runs at each wide gap and once at the end.
      auto finish = [&] {
        if (out.spans.empty()) return;
        // Drops closing spans made of spaces alone; a space after text in the same span stays.
        while (!out.spans.empty() && out.spans.back().text.find_first_not_of(' ') == std::string::npos) {
          out.spans.pop_back();
        }
        // Moves the box so that the page's corner is 0, 0, whatever the origin of the page's own
        // box.
        out.box.x0 -= bounds.x0;
        out.box.x1 -= bounds.x0;
        out.box.y0 -= bounds.y0;
        out.box.y1 -= bounds.y0;
        if (!out.spans.empty()) result.lines.push_back(std::move(out));
        out = Line{};
        out.block = blockNumber;
        out.horizontal = horizontal;
      };
      for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
        const MarkedRange *range = state.count ? rangeAt(charIndex) : nullptr;
        const int heading = range ? range->level : 0;
        const int32_t cell = range ? range->cell : -1;
        // Advanced before any character is skipped; otherwise the later ones would slip out of
        // their marked ranges.
        ++charIndex;
        const fz_rect area = fz_rect_from_quad(ch->quad);
        const bool blank = ch->c == ' ';
        // A wide gap on one baseline parts columns or table cells: the
        // library may have joined them into one line.
        if (horizontal && !blank && !out.spans.empty() && area.x0 - lastRight > kColumnGapEms * ch->size) {
          finish();
        }
        if (!blank) {
          // Spaces neither start nor widen the box, so it fits the visible text.
          if (out.spans.empty()) {
            out.box = BoxOf(area);
          } else {
            out.box = Box{std::min(out.box.x0, area.x0), std::min(out.box.y0, area.y0),
                          std::max(out.box.x1, area.x1), std::max(out.box.y1, area.y1)};
          }
          lastRight = area.x1;
        } else if (out.spans.empty()) {
          continue;  // no line starts with a space
        }
        const int32_t link = LinkAt(links, ch->quad);
        // lastSize is the size at the span's start, so slow drift cannot build up: after 10, a
        // 10.2 joins the span and a 10.3 opens a new one. The test for no spans also covers the
        // first character after a gap, whose font may be unchanged.
        if (ch->font != lastFont || std::fabs(ch->size - lastSize) > 0.25f || out.spans.empty() ||
            link != out.spans.back().link || heading != out.spans.back().heading ||
            cell != out.spans.back().cell) {
          Span span;
          const char *name = fz_font_name(ctx_, ch->font);
          const std::string fontName = name ? name : "";
          // The numbers start at 1 and hold for the whole document, so the same font name has the
          // same number on each page.
          const auto known = fonts_.find(fontName);
          span.font = known != fonts_.end()
                          ? known->second
                          : fonts_.emplace(fontName, static_cast<uint32_t>(fonts_.size() + 1)).first->second;
          span.size = ch->size;
          span.link = link;
          span.heading = heading;
          span.cell = cell;
          // The name is asked as well because a font's flags may not tell: "ABCDEF+Arial-BoldMT"
          // counts as bold by its name. The match is case-sensitive.
          span.bold = fz_font_is_bold(ctx_, ch->font) || NameSays(name, "Bold") || NameSays(name, "Black") ||
                      NameSays(name, "Heavy") || NameSays(name, "Semibold");
          span.italic =
              fz_font_is_italic(ctx_, ch->font) || NameSays(name, "Italic") || NameSays(name, "Oblique");
          out.spans.push_back(std::move(span));
          lastFont = ch->font;
          lastSize = ch->size;
        }
        AppendUtf8(out.spans.back().text, ch->c);
      }
      finish();
    }
  }
  fz_drop_stext_page(ctx_, text);
  return result;
}

// The library's keys for this dictionary carry the prefix "info:", so "Title" is asked as
// "info:Title".
std::string PdfDocument::Info(const char *key) {
  const std::string name = std::string("info:") + key;
  char value[kMaxInfoBytes] = {};
  int length = -1;
  Call([&] { length = fz_lookup_metadata(ctx_, doc_, name.c_str(), value, sizeof(value)); });
  // An absent entry gives -1. A value too long for the buffer comes back cut to kMaxInfoBytes - 1
  // bytes.
  return length > 0 ? std::string(value) : std::string();
}

bool PdfDocument::ReadStructureTree(int32_t pages) {
  if (!ReadStructure(ctx_, pdf_document_from_fz_document(ctx_, doc_), pages, marks_)) {
    // Forgets whatever was gathered before the failure, so later pages run as if there were no
    // tree.
    marks_ = StructureMarks{};
    return false;
  }
  // The headings count only when their text is found on the first page that
  // has some: marked content inside a text object is drawn only after it
  // ends, out of the hooks' sight.
  for (size_t page = 0; page < marks_.headings.size(); ++page) {
    if (marks_.headings[page].empty()) continue;
    // Runs the page as any other, so a cancel or a library error can throw from here.
    for (const Line &line : Text(static_cast<int32_t>(page), {}).lines) {
      for (const Span &span : line.spans) {
        if (span.heading) return true;
      }
    }
    break;
  }
  // The table cells stay: pages with cells still run with the hooks, even though the answer is
  // false.
  for (auto &headings : marks_.headings) headings.clear();
  return false;
}

const std::vector<CellMark> &PdfDocument::Cells() const { return marks_.cellList; }

bool PdfDocument::HasCells(int32_t page) const {
  // A negative page becomes a huge index and so has no cells, as has every page before the tree is
  // read.
  const auto index = static_cast<size_t>(page);
  return index < marks_.cells.size() && !marks_.cells[index].empty();
}

std::string PdfDocument::Language() {
  std::string language;
  char *text = nullptr;
  Call([&] {
    pdf_document *pdf = pdf_document_from_fz_document(ctx_, doc_);
    pdf_obj *root = pdf_dict_get(ctx_, pdf_trailer(ctx_, pdf), PDF_NAME(Root));
    pdf_obj *lang = pdf_dict_get(ctx_, root, PDF_NAME(Lang));
    // The text comes from the library's allocator and is given back with fz_free, after the copy
    // into a C++ string outside the error frame.
    if (lang) text = pdf_new_utf8_from_pdf_string_obj(ctx_, lang);
  });
  if (text) {
    language = text;
    fz_free(ctx_, text);
  }
  return language;
}

bool PdfDocument::Xmp(std::string &packet) {
  // The buffer is made before the library's error frame is entered: no
  // C++ allocation may fail inside it.
  packet.assign(kMaxXmpBytes + 1, '\0');
  size_t got = 0;
  fz_stream *stream = nullptr;
  fz_var(stream);
  fz_var(got);
  bool failed = false;
  fz_try(ctx_) {
    pdf_document *pdf = pdf_document_from_fz_document(ctx_, doc_);
    pdf_obj *root = pdf_dict_get(ctx_, pdf_trailer(ctx_, pdf), PDF_NAME(Root));
    pdf_obj *metadata = pdf_dict_get(ctx_, root, PDF_NAME(Metadata));
    // False for a missing entry too, which leaves got at 0 and makes the answer true with an empty
    // packet.
    if (pdf_is_stream(ctx_, metadata)) {
      stream = pdf_open_stream(ctx_, metadata);
      // One read may bring less than asked, so it goes on until the stream ends or the buffer is
      // full.
      while (got < packet.size()) {
        const size_t read = fz_read(ctx_, stream, reinterpret_cast<unsigned char *>(packet.data()) + got,
                                    packet.size() - got);
        if (read == 0) break;
        got += read;
      }
    }
  }
  fz_always(ctx_) { fz_drop_stream(ctx_, stream); }
  fz_catch(ctx_) { failed = true; }
  if (failed) {
    packet.clear();
    ThrowCaught();
  }
  // The buffer has one byte more than allowed, which tells a packet of exactly 1048576 bytes, kept
  // whole, from a larger one, which fills 1048577 and is thrown away.
  packet.resize(got > kMaxXmpBytes ? 0 : got);
  return got <= kMaxXmpBytes;
}

}  // namespace pdf
