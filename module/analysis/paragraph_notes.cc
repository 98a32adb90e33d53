/*
 * Remembers how long four note and reference lists were, then re-anchors whatever was appended
 * since; both functions must agree on the slot order of paragraphNoteMarks.
 */
#include "module/analysis/paragraph_notes.h"

namespace sectex {
namespace {

template <typename Entry>
void MoveFrom(Entry *entries, int32_t count, int32_t mark, int32_t anchor) {
  if (!entries) return;
  // With mark 2 and count 5, entries 2 to 4 change; a mark equal to count changes none.
  for (int32_t i = mark < 0 ? 0 : mark; i < count; ++i) entries[i].anchor = anchor;
}

}  // namespace

void MarkParagraphNotes(ExportJob *job) {
  const NoteLists *notes = job->noteLists;
  // Mark 0 lets lists created later be moved from their first entry.
  job->paragraphNoteMarks[0] = notes ? notes->count0 : 0;
  job->paragraphNoteMarks[1] = notes ? notes->count1 : 0;
  job->paragraphNoteMarks[2] = job->subtype6Refs.count;
  job->paragraphNoteMarks[3] = job->subtype7Refs.count;
}

void MoveParagraphNotesToAnchor(ExportJob *job) {
  // AddAnchor has already raised the count: for a new anchor at index 3 this is 4.
  const int32_t anchor = job->anchorCount;
  if (NoteLists *notes = job->noteLists) {
    MoveFrom(notes->list0, notes->count0, job->paragraphNoteMarks[0], anchor);
    MoveFrom(notes->list1, notes->count1, job->paragraphNoteMarks[1], anchor);
  }
  MoveFrom(job->subtype6Refs.entries, job->subtype6Refs.count, job->paragraphNoteMarks[2], anchor);
  MoveFrom(job->subtype7Refs.entries, job->subtype7Refs.count, job->paragraphNoteMarks[3], anchor);
}

}  // namespace sectex
