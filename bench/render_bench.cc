// Section rendering over a large document: every section selected and
// rendered through a minimal converter whose handlers write their text with
// CREQ_WRITE to an output stream that discards it. Reports the token
// stream's bytes per second. Plain loops over the same spool pages that call
// the handlers directly, under one guard per page and under one guard per
// token give the cost of the guard alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module/intake/page_spool.h"
#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "module/output/section_rendering.h"
#include "module/platform/fault_guard.h"
#include "tests/support/fake_host.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::bench {
namespace {

using namespace sectex::test;

// Times the rendering of one generated document, first through SelectSection and RenderNext, then
// by calling the converter's handlers directly on the same spool pages. A single RenderJob, made
// on first use, runs the document through the fake host and keeps the begun job for all the
// benchmarks. The handler table and the converter instance are globals filled by Entry and Open;
// the direct loops read both, so the converter must have been entered and opened before they run.
constexpr size_t kStreamBytes = 16u << 20;
constexpr int kParagraphsPerSection = 40;

// --- a minimal converter ---------------------------------------------------

struct Instance {
  ExportJob *job;
  SxConverterRequestFn request;
};

void Write(const Instance *instance, const void *text, uint32_t count) {
  instance->request(instance->job, CREQ_WRITE, reinterpret_cast<intptr_t>(text), count);
}

// Gives the distance to the next token. A filler is a single byte with no length field, so it has
// to be tested before the length is read from bytes 1 to 4. A date field takes up SX_DATE_ROOM
// bytes more than its stored length, and a walk that ignored them would land inside that room.
int32_t Step(const uint8_t *token) {
  if (token[0] == TOKEN_FILLER) return 1;
  const int32_t length = sx_get_i32(token + 1);
  if (token[0] == TOKEN_FIELD && token[FIELD_SUBTYPE] == FIELD_DATE) return length + SX_DATE_ROOM;
  return length;
}

int32_t OnToken(void *, const uint8_t *token) { return Step(token); }
int32_t OnText(void *instance, const uint8_t *token) {
  Write(static_cast<Instance *>(instance), token + TEXT_RUN_TEXT, sx_get_u32(token + TEXT_RUN_COUNT));
  return Step(token);
}
int32_t OnParagraphEnd(void *instance, const uint8_t *token) {
  Write(static_cast<Instance *>(instance), "\n", 1);
  return Step(token);
}

// Indexed directly by token code; the extra element makes TOKEN_MAX_CODE itself a valid index.
SxTokenHandlerFn handlers[TOKEN_MAX_CODE + 1];
Instance instance;

void *Open(ExportJob *job, SxConverterRequestFn request, intptr_t, sx_word *, sx_word *, intptr_t, sx_word *,
           uint32_t) {
  // The one global instance is reused, so nothing is allocated here and Close has nothing to
  // release.
  instance = {job, request};
  return &instance;
}
void Close(void *, intptr_t) {}
int32_t Begin(void *, uint32_t, uint32_t, int32_t, uint32_t, int32_t, uint32_t) { return 1; }
int32_t End(void *) { return 1; }
int32_t Entry(sx_word *table) {
  // The default goes into every slot first; run after the two assignments below, this loop would
  // wipe them out.
  for (SxTokenHandlerFn &handler : handlers) handler = OnToken;
  handlers[TOKEN_TEXT_RUN] = OnText;
  handlers[TOKEN_PARAGRAPH_END] = OnParagraphEnd;
  table[SX_CONV_CLOSE] = reinterpret_cast<sx_word>(Close);
  table[SX_CONV_HANDLERS] = reinterpret_cast<sx_word>(handlers);
  table[SX_CONV_OPEN] = reinterpret_cast<sx_word>(Open);
  table[SX_CONV_BEGIN] = reinterpret_cast<sx_word>(Begin);
  table[SX_CONV_END] = reinterpret_cast<sx_word>(End);
  table[SX_CONV_HANDLER_COUNT] = TOKEN_MAX_CODE + 1;
  return 1;
}

int32_t Discard(sx_word *, const void *, int32_t count) { return count; }

// --- the host's plain allocator (the test host's tracking would dominate) ---

void *Alloc(sx_word *, uint32_t size) { return std::malloc(size); }
// Every block handed out by these functions comes from the malloc family, strdup included, so free
// and realloc accept any of them.
void Free(sx_word *, void *block) { std::free(block); }
void *Realloc(sx_word *, void *block, uint32_t size) { return std::realloc(block, size); }
void *AllocArray(sx_word *, int32_t count, int32_t size) {
  return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}
char *DupString(sx_word *, const char *text) { return strdup(text); }

// --- one job over the document, begun once ----------------------------------

class RenderJob {
 public:
  RenderJob() {
    Tokens doc;
    for (int i = 0; doc.size() < kStreamBytes; ++i) {
      // Paragraphs 0, 40, 80 and so on open a section, with the heading text run into the same
      // paragraph as the words that follow.
      if (i % kParagraphsPerSection == 0) doc.OutlineLevel(1).Text("Section " + std::to_string(i));
      doc.Font(1 + i % 3, 20 + i % 5).Text("The quick brown fox jumps over the lazy dog, paragraph ");
      doc.Text(std::to_string(i)).Fixed(TOKEN_TAB).Text("and a few more words to end it.").ParagraphEnd();
    }
    // The allocator is swapped before CreateJob, so that no block of the job is obtained from one
    // allocator and released to another.
    sx_word *services = host_.services();
    services[SX_HOST_ALLOC] = reinterpret_cast<sx_word>(Alloc);
    services[SX_HOST_FREE] = reinterpret_cast<sx_word>(Free);
    services[SX_HOST_REALLOC] = reinterpret_cast<sx_word>(Realloc);
    services[SX_HOST_ALLOC_ARRAY] = reinterpret_cast<sx_word>(AllocArray);
    services[SX_HOST_DUP_STRING] = reinterpret_cast<sx_word>(DupString);
    reader_.charset = SX_CHARSET_HOST;
    reader_.SetStream(doc);
    reader_.Install(host_);
    host_.RegisterModule("webemit.dll").ordinals[SX_CONVERTER_ORDINAL] = reinterpret_cast<void *>(Entry);
    options_[SX_OPT_PAGE_MEMORY_LIMIT] = 1u << 30;
    int32_t error = 0;
    job_ = CreateJob(host_.handle(), host_.context(), &error, FakeHost::notify());
    sx_word identity[SX_IDENTITY_WORDS] = {};
    // The null test comes first, so BeginJob is not reached without a job. No benchmark here can
    // run without a begun job, hence the abort.
    if (!job_ || !BeginJob(job_, input_.object(), identity, SX_OUTPUT_HTML, options_, &settings_, &error)) {
      std::abort();
    }
    stream_[SX_OUTPUT_WRITE] = reinterpret_cast<sx_word>(Discard);
    // pageIndex is the last page, not a count: with pageIndex 2 the loop visits pages 0, 1 and 2.
    // The sum of their fills is the byte count behind the reported rates.
    for (int32_t page = 0; page <= job_->pageIndex; ++page) {
      int32_t fill = 0;
      SpoolFetchPage(job_, page, &fill);
      bytes_ += fill;
    }
  }
  // The destructor body runs before the members are destroyed, so the host and its services still
  // exist while the job is taken down.
  ~RenderJob() { DestroyJob(job_); }

  ExportJob *job() { return job_; }
  sx_word *stream() { return stream_; }
  int64_t bytes() const { return bytes_; }

 private:
  FakeHost host_;
  ScriptedReader reader_;
  InputStream input_;
  sx_word options_[SX_OPTIONS_WORDS] = {};
  HeadingSettings settings_{};
  sx_word stream_[8] = {};
  ExportJob *job_ = nullptr;
  int64_t bytes_ = 0;
};

// The callers fetch the job ahead of their timing loops, which keeps the costly construction out
// of the figures.
RenderJob &Job() {
  static RenderJob job;
  return job;
}

void BM_RenderEverySection(benchmark::State &state) {
  RenderJob &render = Job();
  ExportJob *job = render.job();
  for (auto _ : state) {
    // The last anchor starts no section of its own here: 5 anchors give sections 0 to 3, in line
    // with the counter below.
    for (int32_t n = 0; n + 1 < job->anchorCount; ++n) {
      SectionRenderState *section = SelectSection(job, n, render.stream(), 0, 0);
      int32_t done = 0;
      while (!done) {
        if (!RenderNext(job, section, &done)) state.SkipWithError("rendering failed");
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * render.bytes());
  state.counters["sections"] = job->anchorCount - 1;
}
BENCHMARK(BM_RenderEverySection)->Unit(benchmark::kMillisecond);

// Every page stepped token by token, each token handed to its handler:
// without the guard, under one guard per page (as section rendering does) and
// under one guard per token.
enum class Guard { kNone, kPerPage, kPerToken };

// Packs the arguments of WalkPage behind the one context pointer that a handler signature allows.
struct PageWalk {
  const uint8_t *buffer;
  int32_t fill;
  Guard guard;
};

// Has the signature of a token handler, so that GuardedHandlerCall can run a whole page as if it
// were one token. The result is 1 when the walk reaches the fill and -1 when a guarded call fails
// or a step is unusable.
int32_t WalkPage(void *context, const uint8_t *) {
  const PageWalk &walk = *static_cast<PageWalk *>(context);
  for (int32_t offset = 0; offset < walk.fill;) {
    const uint8_t *token = walk.buffer + offset;
    int32_t step = 0;
    if (walk.guard == Guard::kPerToken) {
      if (!GuardedHandlerCall(handlers[token[0]], &instance, token, &step)) return -1;
    } else {
      step = handlers[token[0]](&instance, token);
    }
    // A step of zero would repeat the same token for ever, and a negative one would walk
    // backwards.
    if (step < 1) return -1;
    offset += step;
  }
  return 1;
}

template <Guard kGuard>
void BM_HandlerLoop(benchmark::State &state) {
  RenderJob &render = Job();
  ExportJob *job = render.job();
  job->collectMode = 0;
  // No SelectSection call hands over the stream in this benchmark, so it is set on the job
  // directly for the handlers' writes.
  job->outputStream = render.stream();
  for (auto _ : state) {
    for (int32_t page = 0; page <= job->pageIndex; ++page) {
      PageWalk walk{nullptr, 0, kGuard};
      walk.buffer = SpoolFetchPage(job, page, &walk.fill);
      int32_t result = 0;
      // Only the per-page variant is guarded here; the per-token guard sits inside WalkPage, and
      // the unguarded variant passes through both places without one.
      if (kGuard == Guard::kPerPage) {
        if (!GuardedHandlerCall(WalkPage, &walk, walk.buffer, &result)) result = -1;
      } else {
        result = WalkPage(&walk, walk.buffer);
      }
      if (result != 1) state.SkipWithError("bad token");
    }
  }
  // The same byte count as in BM_RenderEverySection, so the rates can be compared directly.
  state.SetBytesProcessed(state.iterations() * render.bytes());
}
BENCHMARK_TEMPLATE(BM_HandlerLoop, Guard::kNone)
    ->Name("BM_HandlerLoop/unguarded")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_HandlerLoop, Guard::kPerPage)
    ->Name("BM_HandlerLoop/guard_per_page")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_HandlerLoop, Guard::kPerToken)
    ->Name("BM_HandlerLoop/guard_per_token")
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sectex::bench

BENCHMARK_MAIN();
