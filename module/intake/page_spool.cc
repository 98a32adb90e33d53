// The page spool. Memory mode keeps page i in slot i. Past the options' page
// memory limit the spool spills: pages go to the spool file in order, and a
// window of lastSlot + 1 buffers stays in memory. In spilled mode the slots
// 0 to nextSlot - 1 hold the pages windowFirstPage on: during the first pass
// those are the pages handed out since the last spill, afterwards whatever a
// window reload brought in.
//
// The spool file holds one record per page in page order: the fill length
// and the filled bytes only, so the file is about as large as the token
// stream. An index in memory keeps where each record starts (8 bytes a page),
// so a window reload is one seek and then gathered reads, as the writes are.
#include "module/intake/page_spool.h"

#include <cstring>

#include "module/interface/host_access.h"
#include "module/platform/file_layer.h"
#include "module/platform/file_system.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int32_t kPageGrowth = 10;
constexpr int32_t kTempNameSize = 1024;
constexpr int32_t kMemoryPagesBeforeSpill = 3;

bool Spilled(const ExportJob *job) { return job->spoolFileName != nullptr; }

// Slots that hold an allocated buffer: every page handed out in memory mode,
// the whole window once spilled.
int32_t AllocatedSlots(const ExportJob *job) { return Spilled(job) ? job->lastSlot + 1 : job->nextSlot; }

// Slot of page, or -1 when the page is not held in memory.
int32_t SlotOfPage(const ExportJob *job, int32_t page) {
  if (page < 0) return -1;
  if (!Spilled(job)) return page < job->nextSlot ? page : -1;
  const int64_t slot = static_cast<int64_t>(page) - job->windowFirstPage;
  return slot >= 0 && slot < job->nextSlot ? static_cast<int32_t>(slot) : -1;
}

// Offset of page's record in the file; for the page after the last record
// written, the end of the records.
int64_t RecordStart(const ExportJob *job, int32_t page) {
  return page < job->spoolRecords ? job->spoolRecordStarts[page] : job->spoolFileBytes;
}

// Notes the record of the next page, with fill bytes of it, in the index of
// record offsets. The index doubles when full. False when it cannot grow, or
// when the fill lies outside the page (the record would carry foreign bytes).
bool IndexRecord(ExportJob *job, int32_t fill) {
  if (fill < 0 || fill > kPageSize) return false;
  if (job->spoolRecords == job->spoolRecordCapacity) {
    const int64_t wanted = job->spoolRecordCapacity ? 2 * int64_t{job->spoolRecordCapacity} : 64;
    const uint64_t bytes = static_cast<uint64_t>(wanted) * sizeof(int64_t);
    if (wanted > INT32_MAX || bytes > UINT32_MAX) return false;
    auto *starts =
        static_cast<int64_t *>(HostRealloc(job, job->spoolRecordStarts, static_cast<uint32_t>(bytes)));
    if (!starts) return false;
    job->spoolRecordStarts = starts;
    job->spoolRecordCapacity = static_cast<int32_t>(wanted);
  }
  job->spoolRecordStarts[job->spoolRecords++] = job->spoolFileBytes;
  job->spoolFileBytes += kSpoolLengthWordSize + fill;
  return true;
}

// Records go to and come from the file in runs, each run one gathered
// call: the length words sit in a small array beside the page buffers.
constexpr int32_t kRecordsPerCall = 128;
// A spill of fewer records than this (a small window) is copied into the
// write buffer, which goes to the file when full or at the flush, so that
// even a window of three pages costs one write call per this many records.
constexpr int32_t kBufferedRecords = 32;
constexpr int32_t kWriteBufferSize = kBufferedRecords * (kSpoolLengthWordSize + kPageSize);

bool WriteBuffered(ExportJob *job) {
  const int32_t fill = job->spoolWriteFill;
  job->spoolWriteFill = 0;
  if (fill == 0) return true;
  const FileSpan span = {job->spoolWriteBuffer, static_cast<uint32_t>(fill)};
  return SysWriteSpans(job->spoolFile, &span, 1) == fill;
}

// Writes the records of slots first to end - 1 straight from the page buffers.
bool WriteGathered(ExportJob *job, int32_t first, int32_t end) {
  uint8_t lengths[kRecordsPerCall][kSpoolLengthWordSize];
  FileSpan spans[2 * kRecordsPerCall];
  for (int32_t run = first; run < end; run += kRecordsPerCall) {
    const int32_t count = end - run < kRecordsPerCall ? end - run : kRecordsPerCall;
    int64_t bytes = 0;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t fill = job->pageLengths[run + k];
      if (!IndexRecord(job, fill)) return false;
      sx_put_u32(lengths[k], static_cast<uint32_t>(fill));
      spans[2 * k] = {lengths[k], kSpoolLengthWordSize};
      spans[2 * k + 1] = {job->pageBuffers[run + k], static_cast<uint32_t>(fill)};
      bytes += kSpoolLengthWordSize + fill;
    }
    if (SysWriteSpans(job->spoolFile, spans, static_cast<uint32_t>(2 * count)) != bytes) return false;
  }
  return true;
}

// Writes the records of slots first to end - 1, in page order after the
// records already buffered. Without a write buffer (its allocation was
// refused) the records go straight to the file.
bool WriteRecords(ExportJob *job, int32_t first, int32_t end) {
  if (end - first < kBufferedRecords && !job->spoolWriteBuffer)
    job->spoolWriteBuffer = static_cast<uint8_t *>(HostAlloc(job, kWriteBufferSize));
  if (end - first >= kBufferedRecords || !job->spoolWriteBuffer)
    return WriteBuffered(job) && WriteGathered(job, first, end);
  for (int32_t slot = first; slot < end; ++slot) {
    const int32_t fill = job->pageLengths[slot];
    const int32_t recordSize = kSpoolLengthWordSize + fill;
    if (job->spoolWriteFill + recordSize > kWriteBufferSize && !WriteBuffered(job)) return false;
    if (!IndexRecord(job, fill)) return false;
    uint8_t *record = job->spoolWriteBuffer + job->spoolWriteFill;
    sx_put_u32(record, static_cast<uint32_t>(fill));
    std::memcpy(record + kSpoolLengthWordSize, job->pageBuffers[slot], static_cast<size_t>(fill));
    job->spoolWriteFill += recordSize;
  }
  return true;
}

void ReleaseWriteBuffer(ExportJob *job) {
  HostFree(job, job->spoolWriteBuffer);
  job->spoolWriteBuffer = nullptr;
  job->spoolWriteFill = 0;
}

// Reads the records of count pages from page on, which start at the file's
// position, into slots 0 to count - 1. Each fill length comes from the index
// of record offsets; the record's own length word must agree with it.
bool ReadRecords(const ExportJob *job, int32_t page, int32_t count) {
  uint8_t lengths[kRecordsPerCall][kSpoolLengthWordSize];
  int32_t fills[kRecordsPerCall];
  FileSpan spans[2 * kRecordsPerCall];
  for (int32_t run = 0; run < count; run += kRecordsPerCall) {
    const int32_t records = count - run < kRecordsPerCall ? count - run : kRecordsPerCall;
    for (int32_t k = 0; k < records; ++k) {
      const int32_t recordPage = page + run + k;
      const int64_t fill =
          RecordStart(job, recordPage + 1) - RecordStart(job, recordPage) - kSpoolLengthWordSize;
      if (fill < 0 || fill > kPageSize) return false;
      fills[k] = static_cast<int32_t>(fill);
      spans[2 * k] = {lengths[k], kSpoolLengthWordSize};
      spans[2 * k + 1] = {job->pageBuffers[run + k], static_cast<uint32_t>(fill)};
    }
    const int64_t bytes = RecordStart(job, page + run + records) - RecordStart(job, page + run);
    if (SysReadSpans(job->spoolFile, spans, static_cast<uint32_t>(2 * records)) != bytes) return false;
    for (int32_t k = 0; k < records; ++k) {
      // The file is ours, but a damaged record must never be served.
      if (sx_get_i32(lengths[k]) != fills[k]) return false;
      job->pageLengths[run + k] = fills[k];
    }
  }
  return true;
}

// Hands out slot nextSlot of the window.
uint8_t *HandOutWindowSlot(ExportJob *job, int32_t **fillWord) {
  const int32_t slot = job->nextSlot;
  *fillWord = &job->pageLengths[slot];
  job->nextSlot = slot + 1;
  return job->pageBuffers[slot];
}

// Both page arrays grow by kPageGrowth; pageCapacity is raised only once
// both reallocations succeeded.
bool GrowPageArrays(ExportJob *job) {
  const int32_t wanted = job->pageCapacity + kPageGrowth;
  const uint64_t bufferBytes = static_cast<uint64_t>(wanted) * sizeof(uint8_t *);
  const uint64_t lengthBytes = static_cast<uint64_t>(wanted) * sizeof(int32_t);
  if (wanted < job->pageCapacity || bufferBytes > UINT32_MAX) return false;
  auto *buffers =
      static_cast<uint8_t **>(HostRealloc(job, job->pageBuffers, static_cast<uint32_t>(bufferBytes)));
  if (!buffers) return false;
  job->pageBuffers = buffers;
  auto *lengths =
      static_cast<int32_t *>(HostRealloc(job, job->pageLengths, static_cast<uint32_t>(lengthBytes)));
  if (!lengths) return false;
  job->pageLengths = lengths;
  for (int32_t slot = job->pageCapacity; slot < wanted; ++slot) {
    buffers[slot] = nullptr;
    lengths[slot] = 0;
  }
  job->pageCapacity = wanted;
  return true;
}

bool CreateSpoolFile(ExportJob *job) {
  auto makeTempName = HostEntry<SxMakeTempNameFn>(job, SX_HOST_MAKE_TEMP_NAME);
  char name[kTempNameSize];
  if (!makeTempName || !makeTempName(Services(job), "dsa", name, kTempNameSize)) return false;
  name[kTempNameSize - 1] = '\0';
  char *copy = HostDupString(job, name);
  if (!copy) {
    // The host created the file; without a kept name nobody else would remove it.
    RemoveFileForced(name);
    return false;
  }
  job->spoolFile = kNoFile;
  job->spoolFileName = copy;
  job->lastSlot = job->pageIndex - 1;
  // Opened as a temporary file: it has no name from now on (or goes with
  // its handle), so not even a killed process leaves it behind. The host
  // made it empty, so it is opened without truncation: ext4 writes a file
  // that was truncated to nothing out to disk when it is closed (its guard
  // for files replaced by truncation), which made closing a spool of some
  // 250 MB take 150 ms and more. A file the host only named is created.
  job->spoolFile = FileOpen(copy, "r+bD");
  if (job->spoolFile == kNoFile) job->spoolFile = FileOpen(copy, "w+bD");
  return job->spoolFile != kNoFile;
}

}  // namespace

int32_t SpoolSpill(ExportJob *job) {
  if (!Spilled(job) && !CreateSpoolFile(job)) return 0;
  if (job->spoolFile == kNoFile || job->spoolComplete) return 0;
  // The newest page, in slot lastSlot, stays out of the file: it may still be shortened.
  if (!WriteRecords(job, 0, job->nextSlot - 1)) return 0;
  uint8_t *newest = job->pageBuffers[job->lastSlot];
  job->pageBuffers[job->lastSlot] = job->pageBuffers[0];
  job->pageBuffers[0] = newest;
  job->pageLengths[0] = job->pageLengths[job->lastSlot];
  job->windowFirstPage += job->lastSlot;
  job->nextSlot = 1;
  return 1;
}

uint8_t *SpoolNewPage(ExportJob *job, int32_t **fillWord) {
  *fillWord = nullptr;
  if (job->pageIndex == INT32_MAX) return nullptr;
  if (Spilled(job)) {
    if (job->nextSlot > job->lastSlot && !SpoolSpill(job)) return nullptr;
    return HandOutWindowSlot(job, fillWord);
  }
  // In memory mode the page being filled is always the next slot.
  if (job->pageIndex != job->nextSlot) return nullptr;
  const int64_t limit = static_cast<int32_t>(OptionWord(job, SX_OPT_PAGE_MEMORY_LIMIT));
  if (job->pageIndex >= kMemoryPagesBeforeSpill && job->spooledBytes > limit) {
    if (!SpoolSpill(job)) return nullptr;
    return HandOutWindowSlot(job, fillWord);
  }
  if (job->pageIndex >= job->pageCapacity && !GrowPageArrays(job)) return nullptr;
  auto *page = static_cast<uint8_t *>(HostAlloc(job, kPageSize));
  if (!page) return nullptr;
  const int32_t slot = job->pageIndex;
  job->pageBuffers[slot] = page;
  job->spooledBytes += kPageSize;
  *fillWord = &job->pageLengths[slot];
  job->nextSlot = slot + 1;
  return page;
}

uint8_t *SpoolFetchPage(ExportJob *job, int32_t page, int32_t *fillLength) {
  const int32_t slot = SlotOfPage(job, page);
  if (slot >= 0) {
    *fillLength = job->pageLengths[slot];
    return job->pageBuffers[slot];
  }
  // Reloading the window is safe only once every page is in the file.
  if (!Spilled(job) || !job->spoolComplete || page < 0 || page > job->pageIndex) return nullptr;
  if (page >= job->spoolRecords) return nullptr;
  if (FileSeek(job->spoolFile, job->spoolRecordStarts[page], 0) != 0) return nullptr;
  const int32_t count =
      page + job->lastSlot <= job->pageIndex ? job->lastSlot + 1 : job->pageIndex - page + 1;
  // The window holds nothing until every record of the reload has arrived.
  job->nextSlot = 0;
  if (!ReadRecords(job, page, count)) return nullptr;
  job->windowFirstPage = page;
  job->nextSlot = count;
  *fillLength = job->pageLengths[0];
  return job->pageBuffers[0];
}

void SpoolShortenPage(ExportJob *job, int32_t count, int32_t page) {
  const int32_t slot = SlotOfPage(job, page);
  if (slot < 0 || count < 0 || count > job->pageLengths[slot]) return;
  job->pageLengths[slot] -= count;
}

int32_t SpoolFlush(ExportJob *job) {
  if (!Spilled(job) || job->spoolComplete) return 1;
  if (job->spoolFile == kNoFile) return 0;
  const bool written = WriteRecords(job, 0, job->nextSlot) && WriteBuffered(job);
  ReleaseWriteBuffer(job);  // the file is complete: reloads read it, nothing is written again
  if (!written) return 0;
  job->spoolComplete = 1;
  return 1;
}

void SpoolRelease(ExportJob *job) {
  if (job->spoolWriteBuffer) ReleaseWriteBuffer(job);
  if (job->pageBuffers) {
    const int32_t slots = AllocatedSlots(job);
    for (int32_t slot = 0; slot < slots && slot < job->pageCapacity; ++slot)
      HostFree(job, job->pageBuffers[slot]);
    HostFree(job, job->pageBuffers);
    job->pageBuffers = nullptr;
  }
  if (job->pageLengths) {
    HostFree(job, job->pageLengths);
    job->pageLengths = nullptr;
  }
  job->pageCapacity = 0;
  if (job->spoolRecordStarts) {
    HostFree(job, job->spoolRecordStarts);
    job->spoolRecordStarts = nullptr;
    job->spoolRecordCapacity = 0;
  }
  if (job->spoolFileName) {
    // An opened spool file went with its handle; the name is removed only
    // when the open failed after the host had created the file, as the name
    // may belong to another file by now.
    const bool opened = job->spoolFile != kNoFile;
    if (opened) FileClose(job->spoolFile);
    job->spoolFile = kNoFile;
    if (!opened) RemoveFileForced(job->spoolFileName);
    HostFree(job, job->spoolFileName);
    job->spoolFileName = nullptr;
  }
}

}  // namespace sectex
