// Note references, reference lists, link targets and link names.
#ifndef SECTEX_MODULE_NOTES_LINKS_H
#define SECTEX_MODULE_NOTES_LINKS_H

#include "module/interface/export_job.h"

namespace sectex {
int32_t NotePairHandler(ExportJob *job, uint8_t *token);
int32_t FieldHandler(ExportJob *job, uint8_t *token);
int32_t LinkHandler(ExportJob *job, uint8_t *token);

// list: 0 the first note list, 1 the second.
int32_t AddNoteRef(ExportJob *job, int32_t noteId, int32_t list, uint8_t kindByte);
int32_t AddRef(ExportJob *job, int32_t refId, RefList *list);
void AddLinkTarget(ExportJob *job, int32_t targetId);
void AddName(ExportJob *job, int32_t linkId);
// The first entry of the name table with that link id, or null.
NameEntry *FindName(ExportJob *job, int32_t linkId);
// The name table's key of an entry, for its index (nameIndex).
uint64_t NameKey(const NameEntry &entry);
void ReanchorNotes(ExportJob *job);
void ReanchorRefList(ExportJob *job, RefList *list);
}  // namespace sectex

#endif
