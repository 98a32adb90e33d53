// Text runs: their characters are counted for heading detection and their
// text is converted to the output charset in place in the chunk, so that
// everything replayed from the spool is already in the output charset.
#include "module/analysis/transcode.h"

#include <cstring>

#include "module/analysis/format_state.h"
#include "module/analysis/token_fit.h"
#include "module/intake/page_spool.h"
#include "module/interface/host_access.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int32_t kReplacementChar = '?';

// Charsets counted one byte per character and never named as a source.
bool IsHostNarrow(uint32_t charset) { return charset == SX_CHARSET_NONE || charset == SX_CHARSET_HOST; }

// A charset option takes part only when its switch is set and it is not 0.
uint32_t CharsetOption(const ExportJob *job, int valueWord, int switchWord) {
  return OptionWord(job, switchWord) != 0 ? OptionWord(job, valueWord) : 0;
}

// Puts hostTargetCharset back when a conversion step ends, on every path.
class TargetCharsetScope {
 public:
  explicit TargetCharsetScope(const ExportJob *job) : job_(job), saved_(HostTargetCharset(job)) {}
  ~TargetCharsetScope() { SetHostTargetCharset(job_, saved_); }
  TargetCharsetScope(const TargetCharsetScope &) = delete;
  TargetCharsetScope &operator=(const TargetCharsetScope &) = delete;

 private:
  const ExportJob *job_;
  uint32_t saved_;
};

int32_t CountRunChars(const ExportJob *job, const uint8_t *text, int32_t bytes) {
  const uint32_t charset = job->format.textCharset;
  if (charset == SX_CHARSET_UTF16LE) return bytes / 2;
  if (IsHostNarrow(charset)) return bytes;
  auto count = HostEntry<SxCountCharsFn>(job, SX_HOST_COUNT_CHARS);
  return count ? count(Services(job), text, bytes, charset) : bytes;
}

}  // namespace

ConvertResult ConvertRun(ExportJob *job, SxText *source, SxText *destination) {
  const uint32_t charset = job->format.textCharset;
  if (charset == SX_CHARSET_UTF16LE && job->wideTextFlag != 0) {
    TargetCharsetScope scope(job);
    SetHostTargetCharset(job, SX_CHARSET_UTF16LE);
    auto convertWide = HostEntry<SxConvertWideFn>(job, SX_HOST_CONVERT_WIDE);
    if (!convertWide || !convertWide(Services(job), source, source, kReplacementChar, 1)) {
      return ConvertResult::kFailed;
    }
  }

  const uint32_t target = CharsetOption(job, SX_OPT_TARGET_CHARSET, SX_OPT_TARGET_CHARSET_SET);
  const uint32_t fallback = CharsetOption(job, SX_OPT_DEFAULT_CHARSET, SX_OPT_DEFAULT_CHARSET_SET);
  const bool needed = (target != 0 && target != charset) || (fallback != 0 && fallback != charset) ||
                      charset == SX_CHARSET_UTF16LE || charset == SX_CHARSET_UTF16BE;
  if (!needed) return ConvertResult::kNotNeeded;

  TargetCharsetScope scope(job);
  const uint32_t sourceCharset = IsHostNarrow(charset) ? HostTargetCharset(job) : charset;
  if (!IsHostNarrow(charset)) {
    if (target != 0) {
      SetHostTargetCharset(job, target);
    } else if (fallback != 0) {
      SetHostTargetCharset(job, fallback);
    }
  }

  auto convertText = HostEntry<SxConvertTextFn>(job, SX_HOST_CONVERT_TEXT);
  if (!convertText) return ConvertResult::kFailed;
  destination->text = nullptr;
  destination->length = 0;
  if (!convertText(Services(job), sourceCharset, source, destination, kReplacementChar)) {
    return ConvertResult::kFailed;
  }
  const uintptr_t needs = destination->length;
  if (needs > UINT32_MAX - 1) return ConvertResult::kFailed;
  // One byte at least, so that a converted text always has a buffer.
  void *buffer = HostAlloc(job, static_cast<uint32_t>(needs == 0 ? 1 : needs));
  if (!buffer) return ConvertResult::kFailed;
  destination->text = buffer;
  destination->length = needs;
  if (!convertText(Services(job), sourceCharset, source, destination, kReplacementChar) ||
      destination->length > needs) {
    HostFree(job, buffer);
    destination->text = nullptr;
    destination->length = 0;
    return ConvertResult::kFailed;
  }
  return ConvertResult::kConverted;
}

int32_t TranscodeTextRun(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, TEXT_RUN_TEXT);
  if (size < 0) return -1;
  const uint32_t count = sx_get_u32(token + TEXT_RUN_COUNT);
  // The text must lie inside the token.
  if (count > static_cast<uint32_t>(size - TEXT_RUN_TEXT)) return -1;
  if (count == 0) return size;
  const int32_t bytes = static_cast<int32_t>(count);

  ApplyPendingFormat(job);
  job->format.paragraphChars += CountRunChars(job, token + TEXT_RUN_TEXT, bytes);

  SxText source{token + TEXT_RUN_TEXT, count};
  SxText converted{nullptr, 0};
  switch (ConvertRun(job, &source, &converted)) {
    case ConvertResult::kFailed:
      return -1;
    case ConvertResult::kNotNeeded:
      return size;
    case ConvertResult::kConverted:
      break;
  }

  const int64_t newSize = TEXT_RUN_TEXT + static_cast<int64_t>(converted.length);
  int32_t step = size;
  if (newSize > size) {
    // The run grows: move the rest of the chunk up, within one page.
    const int64_t growth = newSize - size;
    if (job->chunkLength + growth > kPageSize) {
      HostFree(job, converted.text);
      return -1;
    }
    const int32_t behind = job->chunkLength - job->tokenOffset - size;
    std::memmove(token + newSize, token + size, static_cast<size_t>(behind));
    job->extraBytes = static_cast<int32_t>(growth);
    step = static_cast<int32_t>(newSize);
  }
  token[0] = TOKEN_TEXT_RUN;
  sx_put_u32(token + 1, static_cast<uint32_t>(newSize));
  sx_put_u32(token + TEXT_RUN_COUNT, static_cast<uint32_t>(converted.length));
  std::memcpy(token + TEXT_RUN_TEXT, converted.text, converted.length);
  // A shorter run keeps its place: Filler bytes take up what it freed.
  if (newSize < size) std::memset(token + newSize, TOKEN_FILLER, static_cast<size_t>(size - newSize));
  HostFree(job, converted.text);
  return step;
}

}  // namespace sectex
