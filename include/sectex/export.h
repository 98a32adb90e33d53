/* sectex — the export module's operation table and the records it hands to
 * the host.
 *
 * The module exports one symbol, QLXSAGetInterface, which stores the module's
 * operations into the host's table (an array of SX_EXPORT_SLOTS words) and
 * writes no other slot. Every operation but CreateJob takes the job first.
 *
 * Lifecycle: CreateJob, BeginJob once, then the queries and the rendering
 * operations, then DestroyJob, which releases a job in any state. A failing
 * operation stores an error code (SX_ERR_*) into the word the host passed.
 * Records handed to the host point into the job and die with it, except the
 * array of a name list, which the host gives back with the release flag.
 * One job is used by one thread at a time.
 */
#ifndef SECTEX_EXPORT_H
#define SECTEX_EXPORT_H

#include "base.h"
#include "options.h"

#define SX_EXPORT_SLOTS 21

enum {
  SX_SLOT_CREATE_JOB = 0,
  SX_SLOT_DESTROY_JOB = 1,
  SX_SLOT_BEGIN_JOB = 2,
  SX_SLOT_PASS_TO_READER = 3,
  SX_SLOT_WRITE_NOTES = 4,
  SX_SLOT_GET_TEXT_CHARSET = 5,
  SX_SLOT_GET_SECTION_TABLE = 6,
  SX_SLOT_NO_OPERATION = 7,
  SX_SLOT_GET_LINK_TABLE = 8,
  SX_SLOT_GET_NAME_LIST = 9,
  SX_SLOT_SELECT_SECTION = 10,
  SX_SLOT_RENDER_NEXT = 11,
  SX_SLOT_ACKNOWLEDGE = 12,
  SX_SLOT_PASS_TO_CONVERTER = 17,
  SX_SLOT_READ_RAW_CHUNK = 18,
  SX_SLOT_PASS_TO_READER2 = 20
};

/* Error codes stored into the caller's error word (and the host's errorCode). */
enum {
  SX_ERR_MODULE = 1,      /* a reader or converter module did not load, or lacks its entry */
  SX_ERR_MEMORY = 2,      /* out of memory; reader or converter refused to open; first pass failed */
  SX_ERR_CANCELLED = 3,   /* the host answered 0 to a progress report */
  SX_ERR_INPUT = 4,       /* the input stream cannot serve the reader, or a read failed */
  SX_ERR_OUTPUT_KIND = 5, /* output kind out of range */
  SX_ERR_NO_READER = 7    /* the host found no reader for the document */
  /* any other value: the reader's own code from ReaderBegin */
};

/* Output kinds, BeginJob's fourth argument. */
enum {
  SX_OUTPUT_TEXT = 0, /* "plainemit.dll" */
  SX_OUTPUT_HTML = 1, /* "webemit.dll"; runs the first pass */
  SX_OUTPUT_XML = 2,  /* "tagemit.dll"; runs the first pass */
  SX_OUTPUT_RAW3 = 3, /* no converter: raw chunks through ReadRawChunk */
  SX_OUTPUT_RAW4 = 4
};

/* HostNotify codes. */
enum {
  SX_NOTIFY_OUTPUT_STREAM = 1, /* answer: the next output stream object, or 0 */
  SX_NOTIFY_PROGRESS = 2,      /* value: percent; answer 0 cancels */
  SX_NOTIFY_CHARSET = 3        /* value: the text charset chosen at begin */
};

/* The host's callback, given to CreateJob: (hostHandle, code, 0, value). */
typedef intptr_t (*SxHostNotifyFn)(uint32_t hostHandle, int32_t code, int32_t zero, intptr_t value);

/* FileIdentity: the host's record of the input document (words). The module
 * reads only word 3; readers may read the others. */
#define SX_IDENTITY_WORDS 8
enum {
  SX_IDENTITY_PATH = 0,  /* const char *: the document's path, or 0 */
  SX_IDENTITY_SIZE = 1,  /* the file's size in bytes, when known */
  SX_IDENTITY_FORMAT = 3 /* the document's format number (documentFormat) */
};

/* Format numbers the host puts into word 3 of the identity. */
enum {
  SX_FORMAT_UNKNOWN = 0,
  SX_FORMAT_DOCX = 1,
  SX_FORMAT_ODT = 2,
  SX_FORMAT_HTML = 3,
  SX_FORMAT_EPUB = 4,
  SX_FORMAT_MARKDOWN = 5,
  SX_FORMAT_TEXT = 6,
  SX_FORMAT_PDF = 7
};

/* The entry that every reader module exports by name. */
#define SX_READER_ENTRY_NAME "sx_reader_interface"

/* A position in the spooled token stream, and every anchor of the index. */
typedef struct AnchorEntry {
  int32_t page;
  int32_t offset;
  uint32_t thirdWord; /* start or bound value of a run; 0 in anchors */
  uint32_t flags;     /* attributes since the paragraph start: bits 1, 2, 4, 8, 256, 512 */
  uint32_t fontId;
  int32_t fontSize;
  uint8_t formatByte;
  uint8_t unused[3];
  int32_t titleEnd;
  int32_t level;
} AnchorEntry;

typedef struct SubSectionEntry {
  int32_t level;
  int32_t anchor;
  char *title;
  int32_t titleLength;
  uint32_t reserved[2];
} SubSectionEntry;

typedef struct SectionEntry {
  int32_t subCount;
  SubSectionEntry *subEntries;
  int32_t firstAnchor;
  char *title;
  int32_t titleLength;
  /* The first section, when text comes before its heading: the page and
     offset of the heading's paragraph (its anchor is the document start).
     0 and 0 otherwise. */
  uint32_t reserved[2];
} SectionEntry;

typedef struct LinkTargetEntry {
  int32_t sectionAnchor;
  int32_t headingAnchor;
  int32_t idCount;
  int32_t *ids;
} LinkTargetEntry;

typedef struct NameEntry {
  int32_t nameId;
  char *text;
} NameEntry;

typedef struct SectionRenderState {
  AnchorEntry position;
  AnchorEntry sectionEnd;
  int32_t beginPending;
  int32_t sectionDone;
  uint32_t beginFlags;
  uint32_t beginFont;
  int32_t beginSize;
  uint8_t beginParagraphByte;
} SectionRenderState;

/* GetSectionTable's host record: word 0 the count, word 257 the array. */
#define SX_SECTION_TABLE_WORDS 258
#define SX_SECTION_TABLE_COUNT 0
#define SX_SECTION_TABLE_ARRAY 257

/* The operations, by slot. */
typedef ExportJob *(*SxCreateJobFn)(uint32_t hostHandle, sx_word *hostContext, int32_t *error,
                                    SxHostNotifyFn notify);
typedef void (*SxDestroyJobFn)(ExportJob *job);
typedef int32_t (*SxBeginJobFn)(ExportJob *job, sx_word *inputStream, sx_word *fileIdentity,
                                int32_t outputKind, sx_word *options, const HeadingSettings *settings,
                                int32_t *error);
typedef int32_t (*SxPassToReaderFn)(ExportJob *job, intptr_t a, intptr_t b);
/* Notes or references of the section at anchor key, in mode 0 to 7. */
typedef int32_t (*SxWriteNotesFn)(ExportJob *job, sx_word *outputStream, int32_t key, int32_t mode);
typedef uint32_t (*SxGetTextCharsetFn)(ExportJob *job);
typedef int32_t (*SxGetSectionTableFn)(ExportJob *job, sx_word *hostRecord);
typedef void (*SxNoOperationFn)(ExportJob *job, intptr_t word);
/* out[0] the count, out[1] the LinkTargetEntry array; release != 0 frees it. */
typedef int32_t (*SxGetLinkTableFn)(ExportJob *job, sx_word *out, int32_t release);
/* list[0] the count, list[1] a NameEntry array owned by the host until released. */
typedef int32_t (*SxGetNameListFn)(ExportJob *job, sx_word *list, int32_t release);
typedef SectionRenderState *(*SxSelectSectionFn)(ExportJob *job, int32_t anchor, sx_word *outputStream,
                                                 int32_t replay, int32_t progressTotal);
typedef int32_t (*SxRenderNextFn)(ExportJob *job, SectionRenderState *state, int32_t *done);
typedef int32_t (*SxAcknowledgeFn)(ExportJob *job, intptr_t word);
typedef intptr_t (*SxPassToConverterFn)(ExportJob *job, intptr_t word);
typedef int32_t (*SxReadRawChunkFn)(ExportJob *job, const uint8_t **data, int32_t *length, int32_t *end);

/* The module's one export: fills the host's table and returns it. */
typedef sx_word *(*SxGetInterfaceFn)(sx_word *table);
SX_EXPORT sx_word *QLXSAGetInterface(sx_word *table);

#endif
