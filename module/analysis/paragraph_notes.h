// Notes and references met inside a heading's own paragraph belong to the
// section or sub-section that the heading starts, although they were
// recorded before its anchor existed.
#ifndef SECTEX_MODULE_PARAGRAPH_NOTES_H
#define SECTEX_MODULE_PARAGRAPH_NOTES_H

#include "module/interface/export_job.h"

namespace sectex {
// At every paragraph end: what the lists hold now starts the next paragraph.
void MarkParagraphNotes(ExportJob *job);
// After a heading's anchor was added: the entries that its paragraph
// recorded take the anchor count that follows the new anchor, as if they
// had been met right after it.
void MoveParagraphNotesToAnchor(ExportJob *job);
}  // namespace sectex

#endif
