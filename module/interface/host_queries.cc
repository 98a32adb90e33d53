// What the host takes after BeginJob: the section table, the link-target
// table and the name list, and, for jobs that ran no first pass, the
// reader's raw token stream chunk by chunk.
#include "module/interface/host_queries.h"

#include <cstring>

#include "module/intake/page_spool.h"
#include "module/interface/host_access.h"
#include "module/interface/reader_binding.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int32_t kNameBuffer = 4097;
constexpr int32_t kStreamComplete = 100;

void ReleaseLinkTargets(ExportJob *job) {
  if (job->linkTargets) {
    for (int32_t i = 0; i < job->linkTargetCount; ++i) HostFree(job, job->linkTargets[i].ids);
    HostFree(job, job->linkTargets);
  }
  job->linkTargets = nullptr;
  job->linkTargetCount = 0;
  job->linkTargetCapacity = 0;
}

// Fetches the texts of the names that have none yet, in order, until the
// reader cannot give one. False only when a copy cannot be allocated.
bool FillNameTexts(ExportJob *job) {
  auto getName = ReaderEntry<SxReaderGetNameFn>(job, SX_READER_GET_NAME);
  if (!getName) return true;
  char buffer[kNameBuffer];
  for (int32_t i = 0; i < job->nameCount; ++i) {
    NameEntry &entry = job->nameEntries[i];
    if (entry.text) continue;
    buffer[0] = '\0';
    if (getName(job->readerInstance, entry.nameId, buffer, kNameBuffer) != 0 || buffer[0] == '\0')
      return true;
    // A name the reader did not terminate within the buffer is cut at its end.
    const size_t length = strnlen(buffer, kNameBuffer - 1);
    auto *text = static_cast<char *>(HostAlloc(job, static_cast<uint32_t>(length + 1)));
    if (!text) return false;
    std::memcpy(text, buffer, length);
    text[length] = '\0';
    entry.text = text;
  }
  return true;
}

}  // namespace
}  // namespace sectex

using namespace sectex;

extern "C" int32_t GetSectionTable(ExportJob *job, sx_word *hostRecord) {
  hostRecord[SX_SECTION_TABLE_COUNT] = static_cast<uint32_t>(job->sectionCount);
  hostRecord[SX_SECTION_TABLE_ARRAY] = reinterpret_cast<sx_word>(job->sections);
  return 1;
}

extern "C" int32_t GetLinkTable(ExportJob *job, sx_word *out, int32_t release) {
  if (release) {
    ReleaseLinkTargets(job);
    return 1;
  }
  out[0] = static_cast<uint32_t>(job->linkTargetCount);
  out[1] = reinterpret_cast<sx_word>(job->linkTargets);
  job->linkTableHandedOut = 1;
  return 1;
}

extern "C" int32_t GetNameList(ExportJob *job, sx_word *list, int32_t release) {
  if (!list) return 1;
  if (release) {
    HostFree(job, reinterpret_cast<void *>(list[1]));
    list[0] = 0;
    list[1] = 0;
    return 1;
  }
  list[0] = 0;
  list[1] = 0;
  const int32_t names = job->nameCount;
  const int32_t detected = job->detectedLinkCount;
  if (names == 0 && detected == 0) return 1;
  if (!FillNameTexts(job)) return 0;

  const int64_t total = static_cast<int64_t>(names) + detected;
  if (total > INT32_MAX) return 0;
  auto *entries = static_cast<NameEntry *>(
      HostAllocArray(job, static_cast<int32_t>(total), static_cast<int32_t>(sizeof(NameEntry))));
  if (!entries) return 0;
  for (int32_t i = 0; i < names; ++i) entries[i] = job->nameEntries[i];
  for (int32_t j = 0; j < detected; ++j) entries[names + j] = NameEntry{-1, job->detectedLinks[j]};
  list[0] = static_cast<uint32_t>(total);
  list[1] = reinterpret_cast<sx_word>(entries);
  return 1;
}

extern "C" int32_t ReadRawChunk(ExportJob *job, const uint8_t **data, int32_t *length, int32_t *end) {
  if (job->pageIndex == 0) {
    int32_t *fill = nullptr;
    if (!SpoolNewPage(job, &fill)) return 0;
    job->pageIndex = 1;
  }
  // Every read goes to the start of the first page buffer.
  uint8_t *buffer = job->pageBuffers ? job->pageBuffers[0] : nullptr;
  if (!buffer) return 0;
  *length = 0;
  *data = buffer;
  int32_t status = 0;
  auto read = ReaderEntry<SxReaderReadFn>(job, SX_READER_READ);
  if (!read || read(job->readerInstance, buffer, length, &status, TOKEN_READ_MAX) != 0) return 0;
  if (*length < 0 || *length > TOKEN_READ_MAX) {
    *length = 0;
    return 0;
  }
  *end = status >= kStreamComplete ? 1 : 0;
  return 1;
}
