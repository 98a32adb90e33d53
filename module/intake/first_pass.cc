// The first pass: the reader's whole token stream, one read per spool page,
// scanned chunk by chunk. A chunk's unfinished last segment (the bytes after
// its last paragraph end or break) moves to the start of the next page, so
// that it is scanned again whole with the bytes that complete it.
#include "module/intake/first_pass.h"

#include <cstring>

#include "module/analysis/dispatch.h"
#include "module/analysis/notes_links.h"
#include "module/analysis/section_index.h"
#include "module/analysis/segment_records.h"
#include "module/intake/coalesce.h"
#include "module/intake/link_detection.h"
#include "module/intake/page_spool.h"
#include "module/interface/host_access.h"
#include "module/interface/reader_binding.h"

namespace sectex {
namespace {

constexpr int32_t kTailSize = 1024;
constexpr int32_t kReadSize = TOKEN_READ_MAX;
constexpr int32_t kStreamComplete = 100;

// The chunk's last bytes as they were before the scan, where a carried
// segment is taken from.
struct Tail {
  uint8_t bytes[kTailSize];
  int32_t length = 0;
};

struct Carry {
  int32_t length = 0;     // bytes of the previous chunk that open the next page
  int32_t cutOffset = 0;  // where they began in the previous page
};

// Moves the carried segment to the start of the new page and cuts the
// previous page back to where the segment began.
bool MoveCarriedSegment(ExportJob *job, uint8_t *page, const Tail &tail, const Carry &carry) {
  const int32_t previous = job->pageIndex - 1;
  int32_t previousLength = 0;
  if (!SpoolFetchPage(job, previous, &previousLength)) return false;
  std::memcpy(page, tail.bytes + (tail.length - carry.length), static_cast<size_t>(carry.length));
  SpoolShortenPage(job, previousLength - carry.cutOffset, previous);
  job->format = job->savedFormat;
  job->format.paragraphChars = 0;
  return true;
}

void KeepTail(Tail *tail, const uint8_t *page, int32_t length) {
  tail->length = length < kTailSize ? length : kTailSize;
  std::memcpy(tail->bytes, page + (length - tail->length), static_cast<size_t>(tail->length));
}

// The segment that the next page takes over: the chunk's last segment when
// it lies whole in the tail and is not 16-bit text, else none.
Carry NextCarry(const ExportJob *job, const uint8_t *page, int32_t fillLength, const Tail &tail) {
  Carry carry;
  const int32_t length = job->carryLength;
  const int64_t cutOffset = job->segmentPointer - page;
  if (length <= 0 || length > tail.length || job->format.textCharset == SX_CHARSET_UTF16LE) return carry;
  if (cutOffset < 0 || cutOffset > fillLength) return carry;
  carry.length = length;
  carry.cutOffset = static_cast<int32_t>(cutOffset);
  return carry;
}

// The reading loop; 1 once the reader reported the stream complete.
int32_t ReadStream(ExportJob *job, int32_t *error) {
  auto read = ReaderEntry<SxReaderReadFn>(job, SX_READER_READ);
  Tail tail;
  Carry carry;
  int32_t status = 0;
  do {
    // 1. A fresh page.
    int32_t *fill = nullptr;
    uint8_t *page = SpoolNewPage(job, &fill);
    if (!page) {
      *error = SX_ERR_MEMORY;
      return 0;
    }
    job->pageFillWord = fill;

    // 2. The carried segment, with the formatting in force where it began.
    if (carry.length != 0 && !MoveCarriedSegment(job, page, tail, carry)) {
      *error = SX_ERR_MEMORY;
      return 0;
    }

    // 3. The reader's bytes behind it.
    *fill = 0;
    if (read(job->readerInstance, page + carry.length, fill, &status, kReadSize) != 0 || *fill < 0 ||
        *fill > kReadSize) {
      *error = SX_ERR_INPUT;
      return 0;
    }
    *fill += carry.length;

    // 4. Text runs joined.
    CoalesceTextRuns(job, page, fill);

    // 5. Written addresses turned into links, when the options ask for it.
    if (OptionWord(job, SX_OPT_AUTO_HYPERLINKS)) DetectLinks(job, page, fill);

    // 6. The tail, before the scan changes the chunk.
    KeepTail(&tail, page, *fill);

    // 7. The scan. A token cut by the chunk's end may wait for the next page
    //    only when another read follows.
    job->scanMayCarry = status < kStreamComplete;
    if (!ScanChunk(job, page, static_cast<uint32_t>(*fill))) {
      *error = SX_ERR_MEMORY;
      return 0;
    }

    // 8. What the next page takes over.
    carry = NextCarry(job, page, *fill, tail);
    if (carry.length != 0) RollBackCarriedRecords(job);

    // 9. The next page.
    ++job->pageIndex;
  } while (status < kStreamComplete);
  return 1;
}

// After the last read: the section index ended, the spool complete, the
// notes and references anchored to their sections.
int32_t Finish(ExportJob *job) {
  // 1. pageIndex becomes the index of the last page.
  --job->pageIndex;

  // 2. The section index finished with its end anchor.
  if (!FinishSectionIndex(job)) return 0;

  // 3. The end anchor's titleEnd.
  if (job->anchorCount > 0) {
    int32_t fillLength = 0;
    const int32_t page = job->pageIndex > 0 ? job->pageIndex - 1 : 0;
    if (!SpoolFetchPage(job, page, &fillLength)) return 0;
    job->anchors[job->anchorCount - 1].titleEnd = fillLength;
  }

  // 4. The spool complete.
  if (job->spoolFileName) {
    if (!SpoolFlush(job)) return 0;
  } else {
    job->lastSlot = job->pageIndex;
  }

  // 5. Notes and references moved to their sections.
  if (job->sectionCount > 0 && job->noteLists) ReanchorNotes(job);
  if (job->subtype6Refs.entries && job->subtype6Refs.count != 0) ReanchorRefList(job, &job->subtype6Refs);
  if (job->subtype7Refs.entries && job->subtype7Refs.count != 0) ReanchorRefList(job, &job->subtype7Refs);

  return 1;
}

}  // namespace

int32_t FirstPass(ExportJob *job, int32_t *error) {
  const int32_t done = ReadStream(job, error) && Finish(job);
  job->pageFillWord = nullptr;
  job->scanMayCarry = 0;
  // Release frees exactly the pages handed out; a spilled spool frees its window.
  if (!done && !job->spoolFileName) job->lastSlot = job->nextSlot - 1;
  return done;
}

}  // namespace sectex
