// The counts at a segment's start are taken lazily, at the segment's first
// record: nothing was recorded in the segment before it, so the counts are
// still those of the segment's start. A segment is named by the page being
// scanned and the offset of its start (segmentPointer) in the chunk.
#include "module/analysis/segment_records.h"

#include "module/analysis/entry_index.h"
#include "module/analysis/notes_links.h"
#include "module/interface/host_access.h"

namespace sectex {
namespace {

int32_t SegmentOffset(const ExportJob *job) {
  if (!job->segmentPointer || !job->chunkEnd) return 0;
  const uint8_t *chunkStart = job->chunkEnd - job->chunkLength;
  return static_cast<int32_t>(job->segmentPointer - chunkStart);
}

bool InMarkedSegment(const ExportJob *job) {
  return job->recordSegmentSet && job->recordSegmentPage == job->pageIndex &&
         job->recordSegmentOffset == SegmentOffset(job);
}

}  // namespace

void NoteSegmentRecord(ExportJob *job) {
  if (InMarkedSegment(job)) return;
  job->recordSegmentSet = 1;
  job->recordSegmentPage = job->pageIndex;
  job->recordSegmentOffset = SegmentOffset(job);
  job->segmentLinkTargetCount = job->linkTargetCount;
  job->segmentNameCount = job->nameCount;
  job->segmentOutlineCount = job->outlineCount;
  job->segmentPendingLinkTargets = job->pendingLinkTargets;
  job->segmentLinkTargetInParagraph = job->linkTargetInParagraph;
  job->segmentLinkFlags = job->linkFlags;
}

void RollBackCarriedRecords(ExportJob *job) {
  if (!InMarkedSegment(job)) return;
  job->recordSegmentSet = 0;
  while (job->linkTargetCount > job->segmentLinkTargetCount) {
    LinkTargetEntry &entry = job->linkTargets[--job->linkTargetCount];
    HostFree(job, entry.ids);
    entry = {};
  }
  while (job->nameCount > job->segmentNameCount) {
    NameEntry &entry = job->nameEntries[--job->nameCount];
    IndexRemove(job->nameIndex, job->nameEntries, job->nameCount, NameKey);
    HostFree(job, entry.text);
    entry = {};
  }
  while (job->outlineCount > job->segmentOutlineCount) {
    OutlineEntry &entry = job->outlineEntries[--job->outlineCount];
    HostFree(job, entry.text);
    entry = {};
  }
  job->pendingLinkTargets = job->segmentPendingLinkTargets;
  job->linkTargetInParagraph = job->segmentLinkTargetInParagraph;
  job->linkFlags = job->segmentLinkFlags;
}

}  // namespace sectex
