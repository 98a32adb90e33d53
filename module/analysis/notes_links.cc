// Notes, references, link targets and link names. The texts of notes and
// referenced items come later from the reader's sub-streams; here only their
// ids are recorded with the anchor count at which they were met, which the
// end of the first pass turns into the first anchor of their section.
//
// A list that cannot grow keeps every entry it has and loses only the new
// one, so no id already in the stream loses its entry.
#include "module/analysis/notes_links.h"

#include "module/analysis/date_fields.h"
#include "module/analysis/entry_index.h"
#include "module/analysis/format_state.h"
#include "module/analysis/segment_records.h"
#include "module/analysis/token_fit.h"
#include "module/interface/host_access.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int32_t kNoteStep = 10;
constexpr int32_t kRefStep = 10;
constexpr int32_t kLinkStep = 5;
constexpr int32_t kNoNote = -1;
constexpr int32_t kPreviousNote = -2;
constexpr uint8_t kLastFieldSubtype = 10;

// Grows a table by step entries and zeroes the new ones.
template <typename T>
bool GrowZeroed(const ExportJob *job, T *&array, int32_t &capacity, int32_t step) {
  const int32_t old = capacity;
  if (!GrowTable(job, array, capacity, step)) return false;
  for (int32_t i = old; i < capacity; ++i) array[i] = T{};
  return true;
}

struct NoteList {
  NoteRef *&entries;
  int32_t &count;
  int32_t &capacity;
};

NoteList ChooseList(NoteLists *lists, int32_t list) {
  if (list == 0) return {lists->list0, lists->count0, lists->capacity0};
  return {lists->list1, lists->count1, lists->capacity1};
}

uint64_t Key(int32_t id, int32_t anchor) {
  return static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32 | static_cast<uint32_t>(anchor);
}
uint64_t NoteKey(const NoteRef &entry) { return Key(entry.noteId, entry.anchor); }
uint64_t RefKey(const RefEntry &entry) { return Key(entry.refId, entry.anchor); }

// The id that note id -2 stands for: the latest note of the same kind, else
// the last note, else none. latestOfKind holds each kind's latest position
// plus one.
int32_t PreviousNoteId(const NoteList &list, const int32_t *latestOfKind, uint8_t kindByte) {
  if (list.count == 0) return kNoNote;
  if (const int32_t latest = latestOfKind[kindByte]) return list.entries[latest - 1].noteId;
  return list.entries[list.count - 1].noteId;
}

EntryIndex &RefIndexOf(ExportJob *job, const RefList *list) {
  return job->refIndexes[list == &job->subtype6Refs ? 0 : 1];
}

// The anchors of the place where a link target lies now: the last section's
// first anchor, and its last sub-section's anchor (or the first anchor).
void LastSectionAnchors(const ExportJob *job, int32_t *sectionAnchor, int32_t *headingAnchor) {
  *sectionAnchor = 0;
  *headingAnchor = 0;
  if (job->sectionCount == 0 || !job->sections) return;
  const SectionEntry &section = job->sections[job->sectionCount - 1];
  *sectionAnchor = section.firstAnchor;
  *headingAnchor = section.subCount > 0 && section.subEntries
                       ? section.subEntries[section.subCount - 1].anchor
                       : section.firstAnchor;
}

// The first anchor of the section in which a reference recorded at anchor
// count a lies: the section holding the last anchor made before it (anchor
// a - 1), the first section for a reference before every anchor.
int32_t SectionAnchorFor(const ExportJob *job, int32_t a) {
  // The sections' first anchors rise in table order: k is the first section
  // whose first anchor is a or above, found by halving.
  int32_t k = 0;
  for (int32_t rest = job->sectionCount; rest > 0;) {
    const int32_t half = rest / 2;
    if (job->sections[k + half].firstAnchor < a) {
      k += half + 1;
      rest -= half + 1;
    } else {
      rest = half;
    }
  }
  const int32_t anchor = job->sections[k == 0 ? 0 : k - 1].firstAnchor;
  const int32_t last = job->sections[job->sectionCount - 1].firstAnchor;
  return anchor > last ? last : anchor;
}

bool HasSections(const ExportJob *job) { return job->sectionCount > 0 && job->sections; }

void ReanchorNoteList(const ExportJob *job, NoteRef *entries, int32_t count) {
  if (!entries) return;
  for (int32_t i = 0; i < count; ++i) entries[i].anchor = SectionAnchorFor(job, entries[i].anchor);
}

}  // namespace

int32_t AddNoteRef(ExportJob *job, int32_t noteId, int32_t list, uint8_t kindByte) {
  const int32_t anchor = job->anchorCount;
  if (!job->noteLists) {
    job->noteLists = static_cast<NoteLists *>(HostAlloc(job, sizeof(NoteLists)));
    if (!job->noteLists) return 0;
    *job->noteLists = NoteLists{};
  }
  NoteList notes = ChooseList(job->noteLists, list);
  if ((!notes.entries || notes.count >= notes.capacity) &&
      !GrowTable(job, notes.entries, notes.capacity, kNoteStep))
    return 0;

  if (noteId == kPreviousNote && notes.count > 0) {
    const NoteRef &last = notes.entries[notes.count - 1];
    if (last.anchor == anchor && last.kindByte == kindByte) return 0;
  }
  int32_t *latestOfKind = job->latestNoteOfKind[list == 0 ? 0 : 1];
  EntryIndex &index = job->noteIndexes[list == 0 ? 0 : 1];
  const int32_t id = noteId == kPreviousNote ? PreviousNoteId(notes, latestOfKind, kindByte) : noteId;
  if (IndexFind(index, notes.entries, notes.count, Key(id, anchor), NoteKey) >= 0) return 0;
  notes.entries[notes.count] = NoteRef{id, anchor, kindByte};
  IndexAdd(job, index, notes.entries, notes.count, NoteKey);
  latestOfKind[kindByte] = ++notes.count;
  return 1;
}

int32_t AddRef(ExportJob *job, int32_t refId, RefList *list) {
  const int32_t anchor = job->anchorCount;
  if (list->count >= list->capacity && !GrowZeroed(job, list->entries, list->capacity, kRefStep)) return 0;
  EntryIndex &index = RefIndexOf(job, list);
  if (IndexFind(index, list->entries, list->count, Key(refId, anchor), RefKey) >= 0) return 1;
  list->entries[list->count] = RefEntry{refId, anchor};
  IndexAdd(job, index, list->entries, list->count, RefKey);
  ++list->count;
  return 1;
}

void AddLinkTarget(ExportJob *job, int32_t targetId) {
  int32_t sectionAnchor = 0;
  int32_t headingAnchor = 0;
  LastSectionAnchors(job, &sectionAnchor, &headingAnchor);
  NoteSegmentRecord(job);
  if (job->linkTargetCount >= job->linkTargetCapacity &&
      !GrowZeroed(job, job->linkTargets, job->linkTargetCapacity, kLinkStep))
    return;
  LinkTargetEntry &entry = job->linkTargets[job->linkTargetCount++];
  entry = LinkTargetEntry{sectionAnchor, headingAnchor, 0, nullptr};
  job->linkTargetInParagraph = 1;
  if (auto *ids = static_cast<int32_t *>(HostAlloc(job, sizeof(int32_t)))) {
    ids[0] = targetId;
    entry.ids = ids;
    entry.idCount = 1;
  }
  job->linkFlags |= kLinkTargetRecorded;
  job->pendingLinkTargets += 1;
}

void AddName(ExportJob *job, int32_t linkId) {
  NoteSegmentRecord(job);
  if (job->nameCount >= job->nameCapacity && !GrowZeroed(job, job->nameEntries, job->nameCapacity, kLinkStep))
    return;
  job->nameEntries[job->nameCount] = NameEntry{linkId, nullptr};
  IndexAdd(job, job->nameIndex, job->nameEntries, job->nameCount, NameKey);
  ++job->nameCount;
}

uint64_t NameKey(const NameEntry &entry) { return static_cast<uint32_t>(entry.nameId); }

NameEntry *FindName(ExportJob *job, int32_t linkId) {
  if (!job->nameEntries) return nullptr;
  const int32_t position =
      IndexFind(job->nameIndex, job->nameEntries, job->nameCount, static_cast<uint32_t>(linkId), NameKey);
  return position < 0 ? nullptr : &job->nameEntries[position];
}

// Notes and references alike go to the section in which they were met. A
// note met after the last anchor of a section carries the next section's
// first anchor as its count, so it is not taken for a note of that section.
void ReanchorNotes(ExportJob *job) {
  for (EntryIndex &index : job->noteIndexes) ReleaseEntryIndex(job, index);
  if (!job->noteLists || !HasSections(job)) return;
  ReanchorNoteList(job, job->noteLists->list0, job->noteLists->count0);
  ReanchorNoteList(job, job->noteLists->list1, job->noteLists->count1);
}

void ReanchorRefList(ExportJob *job, RefList *list) {
  ReleaseEntryIndex(job, RefIndexOf(job, list));
  if (!HasSections(job) || !list->entries) return;
  for (int32_t i = 0; i < list->count; ++i)
    list->entries[i].anchor = SectionAnchorFor(job, list->entries[i].anchor);
}

int32_t NotePairHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, NOTE_PAIR_LENGTH);
  if (size < 0) return -1;
  const uint8_t kind = token[NOTE_PAIR_KIND];
  AddNoteRef(job, sx_get_i32(token + NOTE_PAIR_FIRST), 0, kind);
  AddNoteRef(job, sx_get_i32(token + NOTE_PAIR_SECOND), 1, kind);
  return size;
}

int32_t FieldHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, FIELD_SUBTYPE + 1);
  if (size < 0) return -1;
  const uint8_t subtype = token[FIELD_SUBTYPE];
  switch (subtype) {
    case FIELD_NOTE1:
    case FIELD_NOTE2:
      if (size < FIELD_NOTE_LENGTH) return -1;
      AddNoteRef(job, sx_get_i32(token + FIELD_NOTE_ID), subtype == FIELD_NOTE1 ? 0 : 1,
                 token[FIELD_NOTE_KIND]);
      return size;
    case FIELD_INVALID2:
      return -1;
    case FIELD_FORMAT3:
    case FIELD_FORMAT4:
      ApplyPendingFormat(job);
      return size;
    case FIELD_DATE:
      // The rewritten date reaches 95 bytes past the token's start, inside
      // the 80 bytes of room that follow a token of at least 16 bytes.
      if (size < DATE_RUN_TEXT || size + SX_DATE_ROOM > BytesFromToken(job)) return -1;
      FormatDateField(job, token);
      return size + SX_DATE_ROOM;
    case FIELD_REF6:
    case FIELD_REF7:
      if (size < FIELD_REF_LENGTH) return -1;
      AddRef(job, sx_get_i32(token + FIELD_REF_ID),
             subtype == FIELD_REF6 ? &job->subtype6Refs : &job->subtype7Refs);
      return size;
    default:
      return subtype > kLastFieldSubtype ? -1 : size;
  }
}

int32_t LinkHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, LINK_SUBTYPE + 1);
  if (size < 0) return -1;
  switch (token[LINK_SUBTYPE]) {
    case LINK_TARGET:
      if (size < LINK_ID + 4) return -1;
      AddLinkTarget(job, sx_get_i32(token + LINK_ID));
      break;
    case LINK_START: {
      if (size < LINK_START_LENGTH) return -1;
      const int32_t id = sx_get_i32(token + LINK_ID);
      if (id >= 0 && sx_get_u32(token + LINK_WORD18) == 0) AddName(job, id);
      break;
    }
    default:
      break;
  }
  return size;
}

}  // namespace sectex
