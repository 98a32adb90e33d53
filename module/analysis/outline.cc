// Outline entries: the document's own outline, as entry tokens (level,
// value, text) and select tokens that tag the next paragraph as the heading
// of an entry. The entries' texts are kept in the output charset, since they
// become the titles of the headings they tag.
#include "module/analysis/outline.h"

#include <cstring>

#include "module/analysis/segment_records.h"
#include "module/analysis/token_fit.h"
#include "module/analysis/transcode.h"
#include "module/interface/host_access.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int32_t kOutlineStep = 5;

// The entry's text in the output charset: converted when the charset calls
// for it, else a copy of the text as delivered, which already is in it. An
// empty entry converts the two bytes 0x00, 0x5F in place of a text.
bool EntryText(ExportJob *job, uint8_t *text, int32_t n, SxText *out) {
  uint8_t placeholder[2] = {0x00, 0x5F};
  const bool empty = n < 1;
  SxText source{empty ? placeholder : text, static_cast<uintptr_t>(empty ? 2 : n)};
  *out = SxText{nullptr, 0};
  switch (ConvertRun(job, &source, out)) {
    case ConvertResult::kFailed:
      return false;
    case ConvertResult::kConverted:
      return true;
    case ConvertResult::kNotNeeded:
      break;
  }
  if (empty) return true;
  void *copy = HostAlloc(job, static_cast<uint32_t>(n));
  if (!copy) {
    SetHostErrorCode(job, SX_ERR_MEMORY);
    return false;
  }
  std::memcpy(copy, text, static_cast<size_t>(n));
  *out = SxText{copy, static_cast<uintptr_t>(n)};
  return true;
}

int32_t AddEntry(ExportJob *job, uint8_t *token, int32_t size) {
  if (size < OUTLINE_ENTRY_TEXT) return -1;
  const int32_t n = sx_get_i32(token + OUTLINE_ENTRY_COUNT);
  if (n > size - OUTLINE_ENTRY_TEXT) return -1;
  SxText text;
  if (!EntryText(job, token + OUTLINE_ENTRY_TEXT, n, &text)) return -1;
  NoteSegmentRecord(job);
  if (job->outlineCount >= job->outlineCapacity &&
      !GrowTable(job, job->outlineEntries, job->outlineCapacity, kOutlineStep)) {
    HostFree(job, text.text);
    SetHostErrorCode(job, SX_ERR_MEMORY);
    return -1;
  }
  job->outlineEntries[job->outlineCount++] =
      OutlineEntry{static_cast<uint8_t *>(text.text), static_cast<uint32_t>(text.length),
                   static_cast<int32_t>(sx_get_u32(token + OUTLINE_ENTRY_LEVEL) + 1),
                   sx_get_u32(token + OUTLINE_ENTRY_VALUE)};
  return size;
}

}  // namespace

int32_t AddOutlineEntry(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, OUTLINE_SUBTYPE + 1);
  if (size < 0) return -1;
  if (OptionWord(job, SX_OPT_FEATURE_FLAGS) & SX_FEATURE_SKIP_OUTLINE) return size;
  switch (token[OUTLINE_SUBTYPE]) {
    case OUTLINE_ENTRY:
      return AddEntry(job, token, size);
    case OUTLINE_SELECT:
      if (size < OUTLINE_SELECT_NUMBER + 4) return -1;
      // Number 0 selects none (-1); a number past the entries counts as none where it is used.
      job->currentOutlineEntry = static_cast<int32_t>(sx_get_u32(token + OUTLINE_SELECT_NUMBER) - 1);
      return size;
    default:
      return size;
  }
}

}  // namespace sectex
