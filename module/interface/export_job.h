// The job record: all state of one conversion. One block from the host's
// allocator, zero-filled at creation, freed only by DestroyJob. The field
// groups follow the order in which the job's subsystems were laid out; the
// record is private to the module (the host sees an opaque ExportJob).
#ifndef SECTEX_MODULE_EXPORT_JOB_H
#define SECTEX_MODULE_EXPORT_JOB_H

#include <cstdint>

#include "sectex/converter.h"
#include "sectex/export.h"
#include "sectex/host.h"
#include "sectex/options.h"
#include "sectex/reader.h"

namespace sectex {

// The paragraph's formatting as the scanner tracks it; copied whole to and
// from savedFormat.
struct FormatState {
  int32_t paragraphChars;
  int32_t attribute1;
  int32_t attribute2;
  int32_t attribute4;
  int32_t attribute8;
  int32_t attribute32;
  int32_t attribute16;
  int32_t styleId1;
  int32_t styleId2;
  uint32_t fontId;
  int32_t fontSize;
  int32_t inRegion;
  uint32_t paragraphFlag;
  int32_t specialChars;
  uint32_t pendingBits;
  uint32_t pendingFontId;
  int32_t pendingFontSize;
  uint8_t paragraphFormatByte;
  int32_t outlineLevel;
  int32_t nestingDepth;
  uint32_t textCharset;
  int32_t styleLevelActive;
};

struct NoteRef {
  int32_t noteId;  // -1: no note
  int32_t anchor;
  uint8_t kindByte;
};

struct NoteLists {
  NoteRef *list0;
  NoteRef *list1;
  int32_t count0;
  int32_t count1;
  int32_t capacity0;
  int32_t capacity1;
};

// Where the entries of a note, reference or name list lie by their key, so
// that finding one is no scan of the list (module/analysis/entry_index.h):
// an open-addressing table of entry positions plus one (0 = free), capacity
// a power of two. A table that could not grow is dropped and failed set;
// the list is then scanned.
struct EntryIndex {
  int32_t *slots;
  uint32_t capacity;
  uint32_t used;
  int32_t failed;
};

struct RefEntry {
  int32_t refId;
  int32_t anchor;
};

struct RefList {
  RefEntry *entries;
  int32_t count;
  int32_t capacity;
};

struct OutlineEntry {
  uint8_t *text;
  uint32_t textLength;
  int32_t level;
  uint32_t value;
};

// The two-word pair into which a title is collected.
struct CollectPair {
  char *text;
  int32_t length;
};

// A file of the module's file layer; all ones is no file.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

}  // namespace sectex

struct ExportJob {
  // 1: host binding
  uint32_t hostHandle;
  SxHostNotifyFn hostNotify;
  sx_word *hostContext;

  // 2: section table
  int32_t sectionCapacity;
  int32_t subSectionCapacity;
  int32_t sectionCount;
  int32_t headingLevel;
  SectionEntry *sections;

  // 3: link targets
  LinkTargetEntry *linkTargets;
  int32_t linkTargetCount;
  int32_t linkTargetCapacity;

  // 4
  int32_t linkTableHandedOut;

  // 5: names
  NameEntry *nameEntries;
  int32_t nameCount;
  int32_t nameCapacity;
  // Where each link id's first entry lies, beside the name table.
  sectex::EntryIndex nameIndex;

  // 6: anchor table
  int32_t anchorCapacity;
  int32_t anchorCount;
  AnchorEntry *anchors;

  // 7: reader binding
  void *readerModule;
  void *readerInstance;
  sx_word reader[SX_READER_ENTRIES];
  sx_word sourceDescriptor[SX_SOURCE_WORDS];

  // 8: converter binding
  void *converterModule;
  void *converterInstance;
  uint32_t noteModeFlag;
  sx_word converter[SX_CONV_WORDS];
  sx_word converterBlock[SX_CBLOCK_WORDS];

  // 9: converter write requests
  sectex::CollectPair *collectTarget;
  int32_t collectCapacity;
  int32_t lineLength;
  int32_t collectMode;
  int32_t inPreformatted;
  sx_word *outputStream;

  // 10: page spool pages
  int32_t pageIndex;
  int32_t pageCapacity;
  uint8_t **pageBuffers;
  int32_t *pageLengths;

  // 11
  const HeadingSettings *headingSettings;

  // 12: heading detection
  int32_t explicitHeadingSeen;
  int32_t detectedHeadingSeen;

  // 13: formatting state
  sectex::FormatState format;  // holds textCharset
  sectex::FormatState savedFormat;
  uint32_t paragraphStartFontId;
  int32_t paragraphStartFontSize;

  // 14
  uint32_t wideTextFlag;

  // 15: scan position
  int32_t segmentStart;
  int32_t tokenOffset;
  uint8_t *segmentPointer;
  uint8_t *chunkEnd;
  int32_t carryLength;

  // 16
  sx_word *options;

  // 17
  SectionRenderState renderState;

  // 18: reader records and styles
  int32_t recordCount;
  int32_t recordCapacity;
  sx_word *records;  // SX_RECORD_WORDS words each
  int32_t styleCount;
  int32_t styleCapacity;
  sx_word *styles;  // SX_STYLE_WORDS words each

  // 19: notes and reference lists
  sectex::NoteLists *noteLists;
  sectex::RefList subtype6Refs;
  sectex::RefList subtype7Refs;
  // Indexes beside the two note lists and the two reference lists, and the
  // position plus one of each note list's latest entry of every kind byte;
  // dropped at the end of the first pass, which rewrites the anchors.
  sectex::EntryIndex noteIndexes[2];
  sectex::EntryIndex refIndexes[2];
  int32_t latestNoteOfKind[2][256];

  // 20
  int32_t topSectionMade;

  // 21: detected addresses
  int32_t detectedLinkCount;
  int32_t detectedLinkCapacity;
  char **detectedLinks;

  // 22: page spool file (64-bit byte counts, so the file may pass 2 GiB)
  int64_t spooledBytes;
  char *spoolFileName;
  sectex::FileHandle spoolFile;
  int32_t windowFirstPage;
  int32_t lastSlot;
  int32_t nextSlot;

  // 23
  int32_t readerWantsStream;
  sx_word *inputStream;

  // 24: progress
  int32_t progressTicksPerPage;
  int32_t progressPagePercent;
  int32_t progressBase;

  // 25
  int32_t extraBytes;
  int32_t chunkLength;

  // 26: paragraph-start snapshot and paragraph flags
  int32_t snapshotTaken;
  uint32_t snapshotFlags;
  uint32_t snapshotFontId;
  int32_t snapshotFontSize;
  uint8_t snapshotFormatByte;
  uint32_t styleFlags;
  uint32_t linkFlags;

  // 27: link-target replay
  int32_t replayPending;
  int32_t replayOrigin;

  // 28
  uint32_t documentFormat;

  // 29
  int32_t pendingLinkTargets;
  int32_t linkTargetInParagraph;

  // 30: outline table
  sectex::OutlineEntry *outlineEntries;
  int32_t outlineCapacity;
  int32_t outlineCount;
  int32_t currentOutlineEntry;

  // The module's own additions, each block kept by the code that uses it.
  // -- intake
  int32_t *pageFillWord;          // fill-length word of the page being built
  const sx_word **styleHeadings;  // HeadingStyle matched to each style, or null
  int32_t spoolComplete;          // spilled mode: SpoolFlush wrote the last pages
  uint8_t *spoolWriteBuffer;      // spilled mode: records waiting to go to the file together
  int32_t spoolWriteFill;         // bytes in spoolWriteBuffer
  int64_t *spoolRecordStarts;     // spilled mode: file offset of each page's record
  int32_t spoolRecordCapacity;    // entries allocated in spoolRecordStarts
  int32_t spoolRecords;           // records written or buffered: pages 0 to spoolRecords - 1
  int64_t spoolFileBytes;         // bytes of those records, written or buffered
  int32_t scanMayCarry;           // a token cut by the chunk's end may wait for the next page
  // -- analysis
  int32_t collectFailed;  // a write request could not grow the title being collected
  // Entries of the two note lists and the two reference lists as they stood
  // at the current paragraph's start: what the paragraph recorded follows.
  int32_t paragraphNoteMarks[4];
  // -- completion
  // Records of the segment being scanned, for rolling back a carried
  // segment: the segment (page and offset of its start) in which the last
  // link target, name or outline entry was recorded, and the counts and
  // link state as they stood at that segment's start.
  int32_t recordSegmentSet;
  int32_t recordSegmentPage;
  int32_t recordSegmentOffset;
  int32_t segmentLinkTargetCount;
  int32_t segmentNameCount;
  int32_t segmentOutlineCount;
  int32_t segmentPendingLinkTargets;
  int32_t segmentLinkTargetInParagraph;
  uint32_t segmentLinkFlags;
  // SourceDescriptor copies handed out by image requests and not yet
  // released, chained through a word behind each copy.
  sx_word *imageSourceCopies;
  // What each byte value is to the end of a detected address in
  // leadByteCharset, with the host's lead-byte answers kept: 0 not asked yet.
  uint32_t leadByteCharset;
  uint8_t addressByteClasses[256];
};

#endif
