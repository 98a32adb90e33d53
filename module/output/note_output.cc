// Notes and references of a section, or all references, written through the
// reader's sub-streams: the reader switches to each wanted entry's
// sub-stream, its tokens are read chunk by chunk into one buffer, and every
// chunk goes straight to the converter as a run of its own.
#include "module/output/note_output.h"

#include <cstring>

#include "module/interface/host_access.h"
#include "module/interface/reader_binding.h"
#include "module/output/section_rendering.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int32_t kBufferSize = 16384;
constexpr int32_t kNoNote = -1;
constexpr int32_t kStreamComplete = 100;
// A ParagraphEnd token between two notes or references.
constexpr uint8_t kSeparator[TOKEN_HEADER] = {TOKEN_PARAGRAPH_END, TOKEN_HEADER, 0, 0, 0};

enum class ListKind { kFirstNotes, kSecondNotes, kRefs6, kRefs7 };

struct Mode {
  uint32_t flag;
  ListKind list;
  bool everyEntry;  // reference lists: every entry instead of those at the key
};

constexpr Mode kModes[] = {
    {SX_NOTE_LIST1, ListKind::kFirstNotes, false},  {SX_NOTE_LIST2, ListKind::kSecondNotes, false},
    {SX_NOTE_REFS7, ListKind::kRefs7, false},       {SX_NOTE_REFS6, ListKind::kRefs6, false},
    {SX_NOTE_LIST1B, ListKind::kFirstNotes, false}, {SX_NOTE_LIST2B, ListKind::kSecondNotes, false},
    {SX_NOTE_ALL7, ListKind::kRefs7, true},         {SX_NOTE_ALL6, ListKind::kRefs6, true},
};
constexpr int32_t kModeCount = sizeof kModes / sizeof kModes[0];

// The reader's sub-stream entries, present together or not at all.
struct SubStreams {
  SxReaderOpenSubStreamFn open;
  SxReaderCloseSubStreamFn close;
  SxReaderReadFn read;
  bool present() const { return open && close && read; }
};

SubStreams SubStreamsOf(const ExportJob *job) {
  return {ReaderEntry<SxReaderOpenSubStreamFn>(job, SX_READER_OPEN_SUBSTREAM),
          ReaderEntry<SxReaderCloseSubStreamFn>(job, SX_READER_CLOSE_SUBSTREAM),
          ReaderEntry<SxReaderReadFn>(job, SX_READER_READ)};
}

// One chunk of the open sub-stream into buffer; false when the read fails
// or reports a length that its buffer cannot hold.
bool ReadChunk(const ExportJob *job, const SubStreams &streams, uint8_t *buffer, int32_t *length,
               int32_t *status) {
  *length = 0;
  if (streams.read(job->readerInstance, buffer, length, status, TOKEN_READ_MAX) != 0) return false;
  return *length >= 0 && *length <= TOKEN_READ_MAX;
}

// The anchor whose notes are output for key b: b itself when an entry has
// it; else the greatest anchor below b that the list reaches before its
// anchors pass b; else, with b below every entry's anchor, b, which selects
// nothing.
int32_t ChosenAnchor(const NoteRef *entries, int32_t count, int32_t b, int32_t *found) {
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].anchor == b) {
      *found = 1;
      return b;
    }
  }
  if (count == 0 || b <= entries[0].anchor) return b;
  int32_t anchor = entries[0].anchor;
  for (int32_t i = 0; i < count && entries[i].anchor < b; ++i) anchor = entries[i].anchor;
  return anchor;
}

int32_t WriteNoteList(ExportJob *job, sx_word *stream, int32_t key, const Mode &mode) {
  const SubStreams streams = SubStreamsOf(job);
  if (!job->noteLists || !streams.present()) return 0;
  const bool first = mode.list == ListKind::kFirstNotes;
  const int32_t kind = first ? 0 : 1;
  const NoteRef *entries = first ? job->noteLists->list0 : job->noteLists->list1;
  const int32_t count = first ? job->noteLists->count0 : job->noteLists->count1;
  if (!entries) return 0;
  auto *buffer = static_cast<uint8_t *>(HostAlloc(job, kBufferSize));
  if (!buffer) return 0;

  int32_t found = 0;
  int32_t notesOutput = 0;
  const int32_t anchor = ChosenAnchor(entries, count, key, &found);
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].anchor != anchor || entries[i].noteId == kNoNote) continue;
    found = 1;
    if (streams.open(job->readerInstance, kind, entries[i].noteId) != 0) continue;
    bool separated = false;
    int32_t status = 0;
    do {
      int32_t length = 0;
      if (!ReadChunk(job, streams, buffer, &length, &status)) {
        streams.close(job->readerInstance, kind);
        HostFree(job, buffer);
        return 0;
      }
      if (notesOutput > 0 && !separated) {
        ForwardRange(job, kSeparator, TOKEN_HEADER, stream);
        separated = true;
      }
      ForwardRange(job, buffer, length, stream);
    } while (status < kStreamComplete);
    streams.close(job->readerInstance, kind);
    ++notesOutput;
  }
  HostFree(job, buffer);
  return found;
}

int32_t WriteReferenceList(ExportJob *job, sx_word *stream, int32_t key, const Mode &mode) {
  const SubStreams streams = SubStreamsOf(job);
  if (!streams.present()) return 0;
  const bool refs6 = mode.list == ListKind::kRefs6;
  const int32_t kind = refs6 ? 2 : 3;
  const RefList &list = refs6 ? job->subtype6Refs : job->subtype7Refs;
  if (!list.entries) return 0;
  auto *buffer = static_cast<uint8_t *>(HostAlloc(job, kBufferSize));
  if (!buffer) return 0;

  int32_t refsOutput = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const RefEntry &entry = list.entries[i];
    if (!mode.everyEntry && entry.anchor != key) continue;
    if (streams.open(job->readerInstance, kind, entry.refId) != 0) continue;
    bool separated = false;
    int32_t status = 0;
    do {
      // The separator opens the run of the entry's first chunk.
      int32_t lead = 0;
      if (refsOutput > 0 && !separated) {
        std::memcpy(buffer, kSeparator, TOKEN_HEADER);
        lead = TOKEN_HEADER;
        separated = true;
      }
      int32_t length = 0;
      if (!ReadChunk(job, streams, buffer + lead, &length, &status)) {
        streams.close(job->readerInstance, kind);
        HostFree(job, buffer);
        return 0;
      }
      ForwardRange(job, buffer, lead + length, stream);
    } while (status < kStreamComplete);
    streams.close(job->readerInstance, kind);
    ++refsOutput;
  }
  HostFree(job, buffer);
  return 1;
}

}  // namespace
}  // namespace sectex

extern "C" int32_t WriteNotes(ExportJob *job, sx_word *outputStream, int32_t key, int32_t mode) {
  using namespace sectex;
  if (mode < 0 || mode >= kModeCount) {
    job->noteModeFlag = 0;
    return 0;
  }
  const Mode &chosen = kModes[mode];
  job->noteModeFlag = chosen.flag;
  const bool notes = chosen.list == ListKind::kFirstNotes || chosen.list == ListKind::kSecondNotes;
  const int32_t result = notes ? WriteNoteList(job, outputStream, key, chosen)
                               : WriteReferenceList(job, outputStream, key, chosen);
  job->noteModeFlag = 0;
  return result;
}
