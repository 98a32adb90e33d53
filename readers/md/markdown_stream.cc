/*
 * Runs the Markdown parser on a stack of its own and hands out its tokens in chunks. Read switches
 * to the parser with Resume; the parser's callbacks pass events to translator_, which fills
 * queue_, and Yield switches back once enough is queued. The constructor prepares the parser's
 * context, the first Resume enters it at Entry, and the end of Parse sets error_ and finished_.
 * Both sides share the queue and the flags without locks, because one of them runs at a time.
 */
#include "readers/md/markdown_stream.h"

#include <sys/mman.h>

#include <algorithm>

#include "sectex/tokens.h"

// AddressSanitizer follows a switch of stacks only when told of it.
#if defined(__SANITIZE_ADDRESS__)
#define SECTEX_MD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SECTEX_MD_ASAN 1
#endif
#endif
#ifdef SECTEX_MD_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace md {
namespace {

void StartSwitch([[maybe_unused]] void **fakeStack, [[maybe_unused]] const void *bottom,
                 [[maybe_unused]] size_t size) {
#ifdef SECTEX_MD_ASAN
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
#endif
}

void FinishSwitch([[maybe_unused]] void *fakeStack, [[maybe_unused]] const void **bottom,
                  [[maybe_unused]] size_t *size) {
#ifdef SECTEX_MD_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, bottom, size);
#endif
}

}  // namespace

MarkdownStream::MarkdownStream(std::string_view text, const TranslationContext &context, int32_t noteId)
    : text_(text), translator_(context, queue_, noteId) {
  if (noteId == 0) queue_.Charset(SX_CHARSET_UTF8);
  // The parser's stack, with a guard page below it.
  void *mapped = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  stack_ = mapped;
  // Stacks grow downwards on the usual platforms, so a parser nested too deeply faults in this
  // lowest page instead of overwriting other memory. With 4 KiB pages, 1,044,480 of the 1,048,576
  // bytes remain usable.
  mprotect(stack_, 4096, PROT_NONE);
  if (getcontext(&parser_) != 0) throw std::bad_alloc();
  parser_.uc_stack.ss_sp = stack_;
  parser_.uc_stack.ss_size = kStackBytes;
  // reads_ is filled anew by the swapcontext in each Resume, so the end of Entry continues after
  // the latest one.
  parser_.uc_link = &reads_;
  const auto self = reinterpret_cast<uintptr_t>(this);
  // makecontext passes its arguments as ints, so the pointer travels in two halves:
  // 0x00007F1234567890 goes as 0x00007F12 and 0x34567890, and Entry joins them again.
  makecontext(&parser_, reinterpret_cast<void (*)()>(&Entry), 2, static_cast<unsigned>(self >> 32),
              static_cast<unsigned>(self & 0xFFFFFFFFu));
}

MarkdownStream::~MarkdownStream() {
  // A parser halfway through stops at its next callback and frees what it holds.
  if (started_ && !finished_) {
    // Must be set before Resume: the callback waiting in Yield then returns 1, md_parse gives up,
    // and this one switch reaches the end of Parse. A stream that was not read has nothing to
    // unwind.
    closing_ = true;
    Resume();
  }
  munmap(stack_, kStackBytes);
}

void MarkdownStream::Entry(unsigned high, unsigned low) {
  auto *self = reinterpret_cast<MarkdownStream *>((static_cast<uintptr_t>(high) << 32) | low);
  // The first entry has no saved fake stack to restore, hence the null; it learns the bounds of
  // the reads' stack for the switches back.
  FinishSwitch(nullptr, &self->readsStack_, &self->readsStackSize_);
  self->Parse();
  // The parser's stack ends here: back to the reads for good (uc_link).
  StartSwitch(nullptr, self->readsStack_, self->readsStackSize_);
}

void MarkdownStream::Resume() {
  started_ = true;
  StartSwitch(&readsFakeStack_, stack_, kStackBytes);
  swapcontext(&reads_, &parser_);
  FinishSwitch(readsFakeStack_, nullptr, nullptr);
}

void MarkdownStream::Yield() {
  StartSwitch(&parserFakeStack_, readsStack_, readsStackSize_);
  swapcontext(&parser_, &reads_);
  FinishSwitch(parserFakeStack_, &readsStack_, &readsStackSize_);
}

// Turns each outcome into error_ rather than letting an exception out, since no caller further up
// this stack could catch it.
void MarkdownStream::Parse() {
  int32_t error = 0;
  try {
    // The braces zero the fields not set below: abi_version stays 0, as md4c expects, and the
    // optional debug_log stays null.
    MD_PARSER parser{};
    parser.flags = MarkdownTranslator::kParserFlags;
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.EnterBlock(type, detail); }, nullptr);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.LeaveBlock(type, detail); }, nullptr);
    };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.EnterSpan(type, detail); }, nullptr);
    };
    parser.leave_span = [](MD_SPANTYPE type, void *detail, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.LeaveSpan(type, detail); }, nullptr);
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *user) {
      auto *self = static_cast<MarkdownStream *>(user);
      return self->Callback([&] { self->translator_.Text(type, std::string_view(text, size)); }, text);
    };
    const int result = md_parse(text_.data(), static_cast<MD_SIZE>(text_.size()), &parser, this);
    // Asked before result, because a failed callback also makes md_parse return non-zero and its
    // own code would be lost.
    if (failure_) {
      error = failure_;
    } else if (result != 0) {
      // Stopped for closing, or the parser ran out of memory.
      error = SX_RERR_MEMORY;
    } else {
      translator_.Finish();
    }
  } catch (const kit::ReaderError &e) {
    error = e.code();
  } catch (const std::bad_alloc &) {
    error = SX_RERR_MEMORY;
  } catch (...) {
    error = SX_RERR_CORRUPT;
  }
  error_ = error;
  finished_ = true;
  // Returning resumes the reads (uc_link).
}

// Fills the queue up to max bytes or to the parser's end, then drains a chunk. Progress is parsed_
// * 99 / size, so 500 of 1000 bytes give 49; 100 waits until the parser has finished and the queue
// is empty.
void MarkdownStream::Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status,
                          const kit::HostCancel &cancel) {
  // A zero or negative max becomes 0, which keeps the loop below from running the parser.
  const size_t limit = max > 0 ? static_cast<size_t>(max) : 0;
  cancel.Check();
  while (!finished_ && queue_.size() < limit) {
    Resume();
    cancel.Check();
  }
  // error_ stays set, so later reads throw as well, and tokens still queued before the failure are
  // not handed out.
  if (error_) throw kit::ReaderError(error_);
  if (!queue_.empty() && queue_.FrontUnit() > limit) throw kit::ReaderError(SX_RERR_BUFFER);
  *length = queue_.empty() ? 0 : static_cast<int32_t>(queue_.Drain(buffer, limit));
  *status =
      finished_ && queue_.empty()
          ? 100
          : static_cast<int32_t>(text_.empty() ? 0 : std::min<uint64_t>(parsed_ * 99 / text_.size(), 99));
}

}  // namespace md
