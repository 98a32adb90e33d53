// Replaying spooled tokens into the converter: a selected section page by
// page (SelectSection, RenderNext), a range between two positions
// (RenderRange, also used for titles) and a token buffer in memory
// (ForwardRange, used by note output). A token the converter has no handler
// for is stepped by its framing, and every token must lie inside its page or
// buffer before anything reads it.
//
// The converter's handlers run under the fault guard. The guard is set once
// for each walk over the tokens of a page or buffer rather than once per
// token: a walk does nothing but step tokens and call handlers, so a fault in
// any handler still ends the operation with 0 and without End, and the guard
// costs a few nanoseconds per page instead of per token.
#include "module/output/section_rendering.h"

#include "module/intake/page_spool.h"
#include "module/interface/host_access.h"
#include "module/output/converter_binding.h"
#include "module/platform/fault_guard.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr uint32_t kNoBound = 0x7fffffff;
constexpr int32_t kForwardFontSize = 12;

struct Converter {
  void *instance;
  const SxTokenHandlerFn *handlers;
  int64_t handlerCount;
  SxConverterBeginFn begin;
  SxConverterEndFn end;
};

// The converter's table, or false when no usable converter is bound.
bool BoundConverter(const ExportJob *job, Converter *out) {
  if (!ConverterBound(job)) return false;
  out->instance = job->converterInstance;
  out->handlers = ConverterEntry<const SxTokenHandlerFn *>(job, SX_CONV_HANDLERS);
  out->handlerCount = static_cast<int32_t>(job->converter[SX_CONV_HANDLER_COUNT]);
  out->begin = ConverterEntry<SxConverterBeginFn>(job, SX_CONV_BEGIN);
  out->end = ConverterEntry<SxConverterEndFn>(job, SX_CONV_END);
  return out->begin && out->end;
}

SxTokenHandlerFn HandlerFor(const Converter &converter, uint8_t code) {
  if (!converter.handlers || code >= converter.handlerCount) return nullptr;
  return converter.handlers[code];
}

// The bytes a token claims by its framing (a date field with its room), or -1.
int64_t FramedExtent(const uint8_t *token, int64_t available) {
  if (token[0] == TOKEN_FILLER) return 1;
  if (available < TOKEN_HEADER) return -1;
  const int32_t length = sx_get_i32(token + 1);
  if (length < 1) return -1;
  if (token[0] == TOKEN_FIELD && length > FIELD_SUBTYPE && available > FIELD_SUBTYPE &&
      token[FIELD_SUBTYPE] == FIELD_DATE) {
    return static_cast<int64_t>(length) + SX_DATE_ROOM;
  }
  return length;
}

// Steps over one token of the available bytes, sending it to its handler when
// there is one. The step, or -1 for a token that breaks its framing, or a
// handler that fails or answers below 1 or past the bytes. Called only inside
// a guarded walk.
int32_t StepToken(const Converter &converter, const uint8_t *token, int64_t available) {
  if (token[0] > TOKEN_MAX_CODE) return -1;
  const int64_t extent = FramedExtent(token, available);
  if (extent < 1 || extent > available) return -1;
  const SxTokenHandlerFn handler = HandlerFor(converter, token[0]);
  if (!handler) return static_cast<int32_t>(token[0] == TOKEN_FILLER ? 1 : sx_get_i32(token + 1));
  const int32_t result = handler(converter.instance, token);
  if (result < 1 || result > available) return -1;
  return result;
}

// Page number page of the spool with its fill length, or null.
uint8_t *FetchPage(ExportJob *job, int32_t page, int32_t *fill) {
  if (page < 0 || page > job->pageIndex || !job->pageBuffers) return nullptr;
  uint8_t *buffer = SpoolFetchPage(job, page, fill);
  if (!buffer || *fill < 0 || *fill > kPageSize) return nullptr;
  return buffer;
}

// Sends the link targets between the replay origin and the start offset.
bool ReplayLinkTargets(ExportJob *job, const Converter &converter, const uint8_t *page, int32_t fill,
                       int32_t startOffset) {
  const SxTokenHandlerFn handler = HandlerFor(converter, TOKEN_LINK);
  int32_t offset = job->replayOrigin;
  if (offset < 0) return false;
  while (offset < startOffset) {
    if (offset >= fill) return false;
    const uint8_t *token = page + offset;
    const int64_t available = fill - offset;
    if (token[0] > TOKEN_MAX_CODE) return false;
    const int64_t extent = FramedExtent(token, available);
    if (extent < 1 || extent > available) return false;
    int64_t step = token[0] == TOKEN_FILLER ? 1 : sx_get_i32(token + 1);
    if (handler && token[0] == TOKEN_LINK && step > LINK_SUBTYPE && token[LINK_SUBTYPE] == LINK_TARGET) {
      int32_t result = 0;
      if (!GuardedHandlerCall(handler, converter.instance, token, &result)) return false;
      if (result < 1 || result > available) return false;
      step = result;
    }
    offset += static_cast<int32_t>(step);
  }
  return true;
}

// Progress of a run's first page: one report per step bytes.
struct Progress {
  bool on = false;
  int64_t step = 1;
  int64_t nextTick = 1;
};

// False when the host cancels.
bool ReportProgress(ExportJob *job, Progress &progress, int32_t offset, int32_t limit) {
  if (!progress.on || offset / progress.step < progress.nextTick) return true;
  progress.nextTick += 1;
  const int64_t percent = static_cast<int64_t>(job->progressPagePercent) * offset / limit + job->progressBase;
  if (!job->hostNotify) return true;
  if (job->hostNotify(job->hostHandle, SX_NOTIFY_PROGRESS, 0, static_cast<intptr_t>(percent)) == 0) {
    SetHostErrorCode(job, SX_ERR_CANCELLED);
    return false;
  }
  return true;
}

// One walk over tokens: from offset while it is below limit, inside the
// available bytes of a page or buffer. On the first page of a range it also
// sets the bound word when the end offset is reached and reports progress; on
// the end page it stops at the end offset.
struct Walk {
  ExportJob *job;
  const Converter *converter;
  const uint8_t *bytes;
  int32_t available;
  int32_t offset;
  int32_t limit;
  int32_t stopAt;          // the end offset on the end page, else -1
  const AnchorEntry *end;  // first page of a range: the end record, else null
  Progress *progress;      // first page of a range, else null
};

// Runs a walk; 1 when it got through, -1 when a token or handler failed or
// the host cancelled. Its signature lets the fault guard call it.
int32_t WalkTokens(void *context, const uint8_t *) {
  Walk &walk = *static_cast<Walk *>(context);
  while (walk.offset < walk.limit) {
    if (walk.offset >= walk.available) return -1;
    if (walk.end) {
      if (walk.offset >= walk.end->offset) walk.job->converterBlock[SX_CBLOCK_BOUND] = walk.end->thirdWord;
      if (!ReportProgress(walk.job, *walk.progress, walk.offset, walk.limit)) return -1;
    }
    const int32_t step = StepToken(*walk.converter, walk.bytes + walk.offset, walk.available - walk.offset);
    if (step < 1) return -1;
    walk.offset += step;
    if (walk.offset == walk.stopAt) break;
  }
  return 1;
}

// Runs a walk under the fault guard: false when it failed or a handler faulted.
bool GuardedWalk(Walk &walk) {
  if (walk.offset >= walk.limit) return true;
  int32_t result = 0;
  return GuardedHandlerCall(WalkTokens, &walk, walk.bytes, &result) && result == 1;
}

}  // namespace

int32_t RenderRange(ExportJob *job, const AnchorEntry *start, const AnchorEntry *end, CollectPair *pair,
                    int32_t callEnd, int32_t callBegin, int32_t titleFlag) {
  Converter converter;
  if (!job || !start || !end || end->page < start->page || !BoundConverter(job, &converter)) return 0;
  int32_t page = start->page;
  int32_t offset = start->offset;
  job->converterBlock[SX_CBLOCK_START] = start->thirdWord;
  job->converterBlock[SX_CBLOCK_RUN_START] = 1;
  bool firstPage = true;
  Progress progress;

  while (page <= end->page) {
    int32_t fill = 0;
    const uint8_t *buffer = FetchPage(job, page, &fill);
    if (!buffer) return 0;
    const int32_t limit = page == end->page ? end->offset : fill;
    if (firstPage) {
      job->converterBlock[SX_CBLOCK_BOUND] = kNoBound;
      if (offset < 0) return 0;
      if (pair) {
        job->collectTarget = pair;
        job->collectCapacity = 0;
        pair->text = nullptr;
        pair->length = 0;
      } else {
        job->collectMode = 0;
      }
      if (job->progressTicksPerPage != 0) {
        const int64_t step = (static_cast<int64_t>(limit) - offset - 1) / job->progressTicksPerPage;
        progress.on = true;
        progress.step = step < 1 ? 1 : step;
      }
      if (callBegin && !converter.begin(converter.instance, start->flags, start->fontId, start->fontSize,
                                        start->formatByte, titleFlag, 0)) {
        return 0;
      }
    }
    if (job->replayPending) {
      job->replayPending = 0;
      if (!ReplayLinkTargets(job, converter, buffer, fill, offset)) return 0;
    }
    // An empty piece (start offset at its limit) sends no token.
    Walk walk{job,
              &converter,
              buffer,
              fill,
              offset,
              limit,
              page == end->page ? end->offset : -1,
              firstPage ? end : nullptr,
              firstPage ? &progress : nullptr};
    if (!GuardedWalk(walk)) return 0;
    firstPage = false;
    if (page == INT32_MAX) break;
    page += 1;
    offset = 0;
  }
  if (job->progressTicksPerPage != 0) job->progressBase += job->progressPagePercent;
  return callEnd ? converter.end(converter.instance) : 1;
}

int32_t ForwardRange(ExportJob *job, const uint8_t *buffer, int32_t count, sx_word *outputStream) {
  Converter converter;
  if (!job || !BoundConverter(job, &converter) || (!buffer && count > 0)) return 0;
  job->outputStream = outputStream;
  job->collectMode = 0;
  job->converterBlock[SX_CBLOCK_RUN_START] = 1;
  job->converterBlock[SX_CBLOCK_BOUND] = kNoBound;
  if (!converter.begin(converter.instance, 0, 0, kForwardFontSize, 0, 0, job->noteModeFlag)) return 0;
  Walk walk{job, &converter, buffer, count, 0, count, -1, nullptr, nullptr};
  if (!GuardedWalk(walk)) return 0;
  return converter.end(converter.instance) != 0 ? 1 : 0;
}

}  // namespace sectex

using sectex::FetchPage;

extern "C" SectionRenderState *SelectSection(ExportJob *job, int32_t anchor, sx_word *outputStream,
                                             int32_t replay, int32_t progressTotal) {
  if (!job || anchor < 0 || static_cast<int64_t>(anchor) + 1 >= job->anchorCount || !job->anchors) {
    return nullptr;
  }
  SectionRenderState &state = job->renderState;
  job->outputStream = outputStream;
  state.position = job->anchors[anchor];
  if (replay && job->topSectionMade) {
    job->replayPending = 1;
    job->replayOrigin = job->anchors[anchor].offset;
  }
  state.sectionEnd = job->anchors[anchor + 1];
  state.sectionDone = 0;
  state.beginPending = 1;
  state.beginFlags = state.position.flags;
  state.beginFont = state.position.fontId;
  state.beginSize = state.position.fontSize;
  state.beginParagraphByte = state.position.formatByte;
  if (progressTotal != 0) {
    const int64_t pages = static_cast<int64_t>(state.sectionEnd.page) - state.position.page + 1;
    if (pages > 0) {
      job->progressTicksPerPage = static_cast<int32_t>(progressTotal / pages);
      job->progressPagePercent = static_cast<int32_t>(100 / pages);
    } else {
      job->progressTicksPerPage = 0;
      job->progressPagePercent = 0;
    }
    job->progressBase = 0;
    if (job->progressTicksPerPage == 0) job->progressTicksPerPage = 1;
    if (job->progressPagePercent == 0) job->progressPagePercent = 1;
  }
  return &state;
}

extern "C" int32_t RenderNext(ExportJob *job, SectionRenderState *state, int32_t *done) {
  // Only the render state this job handed out is accepted.
  if (!job || state != &job->renderState || !sectex::ConverterBound(job)) return 0;
  if (state->beginPending) {
    state->beginPending = 0;
    auto begin = sectex::ConverterEntry<SxConverterBeginFn>(job, SX_CONV_BEGIN);
    if (!begin || !begin(job->converterInstance, state->beginFlags, state->beginFont, state->beginSize,
                         state->beginParagraphByte, 0, 0)) {
      return 0;
    }
  }
  AnchorEntry pieceEnd;
  if (state->sectionEnd.page == state->position.page) {
    pieceEnd = state->sectionEnd;
    state->sectionDone = 1;
  } else {
    int32_t fill = 0;
    if (!FetchPage(job, state->position.page, &fill)) return 0;
    pieceEnd = state->position;
    pieceEnd.offset = fill;
  }
  job->collectMode = 0;
  pieceEnd.thirdWord = sectex::kNoBound;
  if (!sectex::RenderRange(job, &state->position, &pieceEnd, nullptr, state->sectionDone, 0, 0)) return 0;
  if (!state->sectionDone) {
    state->position.page += 1;
    state->position.offset = 0;
    state->position.thirdWord = 0;
  } else if (done) {
    *done = 1;
  }
  return 1;
}
