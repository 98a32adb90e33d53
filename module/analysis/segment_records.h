// Link targets, names and outline entries of a carried segment. The first
// pass scans a chunk's unfinished last segment a second time on the next
// page; what its tokens recorded the first time is taken back, so that each
// of them is recorded once.
#ifndef SECTEX_MODULE_SEGMENT_RECORDS_H
#define SECTEX_MODULE_SEGMENT_RECORDS_H

#include "module/interface/export_job.h"

namespace sectex {
// Called before a link target, name or outline entry is appended: keeps the
// counts as they stood at the start of the segment being scanned.
void NoteSegmentRecord(ExportJob *job);
// Called by the first pass, right after the scan of a chunk, when it carries
// the chunk's last segment: removes what that segment recorded.
void RollBackCarriedRecords(ExportJob *job);
}  // namespace sectex

#endif
