// CreateJob and DestroyJob: the job record from the host's allocator, and
// the one teardown sequence that releases a job in any state. Every step
// tests what exists, so a job that was never begun, failed its begin or was
// fully rendered goes the same way.
#include <cstring>

#include "module/analysis/entry_index.h"
#include "module/intake/page_spool.h"
#include "module/interface/host_access.h"
#include "module/interface/lifecycle.h"
#include "module/interface/reader_binding.h"
#include "module/output/converter_binding.h"
#include "module/output/image_requests.h"

namespace sectex {
namespace {

// Each address is a block of its own, freed before the array that points to it. GetNameList copies
// these pointers, not the characters, so entries it gave the host lose their text here.
void ReleaseDetectedLinks(ExportJob *job) {
  if (!job->detectedLinks) return;
  for (int32_t i = 0; i < job->detectedLinkCount; ++i) HostFree(job, job->detectedLinks[i]);
  HostFree(job, job->detectedLinks);
  job->detectedLinks = nullptr;
  job->detectedLinkCount = job->detectedLinkCapacity = 0;
}

void ReleaseRecordsAndStyles(ExportJob *job) {
  HostFree(job, job->records);
  job->records = nullptr;
  job->recordCount = job->recordCapacity = 0;
  if (job->styles) {
    // Style i starts at word i * SX_STYLE_WORDS, so style 2 keeps its name copy at word 2 *
    // SX_STYLE_WORDS + SX_STYLE_NAME_COPY. The name is a separate block and must go while the
    // array can still be read.
    for (int32_t i = 0; i < job->styleCount; ++i)
      HostFree(job, reinterpret_cast<void *>(job->styles[i * SX_STYLE_WORDS + SX_STYLE_NAME_COPY]));
    HostFree(job, job->styles);
    job->styles = nullptr;
  }
  job->styleCount = job->styleCapacity = 0;
}

void ReleaseRefList(ExportJob *job, RefList &list) {
  HostFree(job, list.entries);
  list.entries = nullptr;
  list.count = list.capacity = 0;
}

void ReleaseNotes(ExportJob *job) {
  if (job->noteLists) {
    HostFree(job, job->noteLists->list0);
    HostFree(job, job->noteLists->list1);
    HostFree(job, job->noteLists);
    job->noteLists = nullptr;
  }
  ReleaseRefList(job, job->subtype6Refs);
  ReleaseRefList(job, job->subtype7Refs);
  // The index slots hold positions in the lists just freed, so they must not outlive them.
  for (EntryIndex &index : job->noteIndexes) ReleaseEntryIndex(job, index);
  for (EntryIndex &index : job->refIndexes) ReleaseEntryIndex(job, index);
  // Positions are stored plus one, so zero means that a kind has no latest note.
  std::memset(job->latestNoteOfKind, 0, sizeof job->latestNoteOfKind);
}

// The host may already have had the targets freed through GetLinkTable, which leaves a null table
// and a zero count, so nothing is freed twice here.
void ReleaseLinkTargets(ExportJob *job) {
  if (job->linkTargets) {
    for (int32_t i = 0; i < job->linkTargetCount; ++i) HostFree(job, job->linkTargets[i].ids);
    HostFree(job, job->linkTargets);
  }
  job->linkTargets = nullptr;
  job->linkTargetCount = job->linkTargetCapacity = 0;
}

void ReleaseNames(ExportJob *job) {
  if (job->nameEntries) {
    for (int32_t i = 0; i < job->nameCount; ++i) HostFree(job, job->nameEntries[i].text);
    HostFree(job, job->nameEntries);
  }
  job->nameEntries = nullptr;
  job->nameCount = job->nameCapacity = 0;
  ReleaseEntryIndex(job, job->nameIndex);
}

}  // namespace

// Leaves the index empty, so that a later call finds no tables to walk. GetSectionTable hands the
// host this same section array, so the host's pointer is dead afterwards.
void ReleaseSectionIndex(ExportJob *job) {
  if (job->sections) {
    for (int32_t i = 0; i < job->sectionCount; ++i) {
      SectionEntry &section = job->sections[i];
      if (section.subEntries) {
        for (int32_t j = 0; j < section.subCount; ++j) HostFree(job, section.subEntries[j].title);
        HostFree(job, section.subEntries);
      }
      HostFree(job, section.title);
    }
    HostFree(job, job->sections);
  }
  HostFree(job, job->anchors);
  job->sectionCount = job->sectionCapacity = 0;
  job->sections = nullptr;
  job->anchorCapacity = job->anchorCount = 0;
  job->anchors = nullptr;
  if (job->outlineEntries) {
    for (int32_t i = 0; i < job->outlineCount; ++i) HostFree(job, job->outlineEntries[i].text);
    HostFree(job, job->outlineEntries);
  }
  job->outlineEntries = nullptr;
  job->outlineCount = job->outlineCapacity = 0;
  job->currentOutlineEntry = -1;
}

}  // namespace sectex

extern "C" ExportJob *CreateJob(uint32_t hostHandle, sx_word *hostContext, int32_t *error,
                                SxHostNotifyFn notify) {
  // HostAlloc reaches the allocator through a job's hostContext, and no job exists yet, so the
  // services come from the parameter.
  auto *services = reinterpret_cast<sx_word *>(hostContext[0]);
  auto *job = static_cast<ExportJob *>(
      reinterpret_cast<SxAllocFn>(services[SX_HOST_ALLOC])(&services[SX_HOST_ALLOCATOR], sizeof(ExportJob)));
  if (!job) {
    if (error) *error = SX_ERR_MEMORY;
    return nullptr;
  }
  // Must precede the fields set below. The teardown relies on these zeros: a null table or zero
  // count tells it that there is nothing to walk.
  std::memset(static_cast<void *>(job), 0, sizeof(ExportJob));
  job->currentOutlineEntry = -1;
  // Descriptor 0 is a real file here: the spool starts with none.
  job->spoolFile = sectex::kNoFile;
  job->hostHandle = hostHandle;
  job->hostContext = hostContext;
  job->hostNotify = notify;
  return job;
}

extern "C" void DestroyJob(ExportJob *job) {
  using namespace sectex;
  if (!job) return;
  ReleaseSectionIndex(job);
  SpoolRelease(job);
  ReleaseDetectedLinks(job);
  ReleaseRecordsAndStyles(job);
  ReleaseNotes(job);
  ReleaseLinkTargets(job);
  ReleaseNames(job);
  ReaderUnload(job);
  ConverterUnload(job);
  ReleaseImageSourceCopies(job);  // copies the converter kept past its Close
  // HostFree reads the allocator out of the job before freeing the block, so the record can be
  // released this way, but only as the last step.
  HostFree(job, job);
}
