/* sectex — reader modules.
 *
 * A reader turns one input format into the token stream of tokens.h. The host
 * names the reader module and its entry (FindReader); the entry fills the
 * job's ReaderInterface, an array of SX_READER_ENTRIES words, and the module
 * then opens one instance per job.
 *
 * Conventions:
 *  - ReaderOpen, ReaderBegin and ReaderRead must be set; every other entry
 *    may be 0, and ReaderCloseSubStream must be set where
 *    ReaderOpenSubStream is.
 *  - ReaderRead delivers at most `max` (4096) bytes ending on a token
 *    boundary, SETS *length to the bytes delivered and *status to the
 *    completion (100 or more: the stream is complete), and answers 0.
 *  - The reader calls the module back (SxReaderCallbackFn) only from inside
 *    the module's own calls into it, on that thread.
 *  - Word 3 of a StyleRecord sent with request 12 is 0.
 */
#ifndef SECTEX_READER_H
#define SECTEX_READER_H

#include "base.h"

#define SX_READER_ENTRIES 11
enum {
  SX_READER_OPEN = 0,
  SX_READER_CLOSE = 1,
  SX_READER_BEGIN = 2,
  SX_READER_READ = 3,
  SX_READER_UNUSED4 = 4,
  SX_READER_PASS = 5,
  SX_READER_OPEN_SUBSTREAM = 6,
  SX_READER_CLOSE_SUBSTREAM = 7,
  SX_READER_GET_NAME = 8,
  SX_READER_GET_CHARSET = 9,
  SX_READER_PASS2 = 10
};

/* The module's callback: (job, request, data) -> answer. */
typedef intptr_t (*SxReaderCallbackFn)(ExportJob *job, int32_t request, void *data);
enum {
  SX_RREQ_HOST1 = 1,    /* data: the reader's block, passed to the host's ReaderRequest1 */
  SX_RREQ_SOURCE = 2,   /* data: a SourceDescriptor (SX_SOURCE_WORDS words) */
  SX_RREQ_NOTHING9 = 9, /* answered 1 */
  SX_RREQ_HOST10 = 10,  /* data passed to the host's ReaderRequest10 */
  SX_RREQ_RECORD = 11,  /* data: a ReaderRecord; answer: its number from 1, or 0 */
  SX_RREQ_STYLE = 12    /* data: a StyleRecord; answer: its number from 1, or 0 */
};

/* 0: open an instance. The reader sets *wants_stream when it reads the input
 * stream. flags: the reader flags word (SX_RFLAG_*). Null on failure. */
typedef void *(*SxReaderOpenFn)(ExportJob *job, SxReaderCallbackFn callback, int32_t *wantsStream,
                                sx_word *services, uint32_t flags);
/* 1: close the instance. */
typedef void (*SxReaderCloseFn)(void *instance);
/* 2: begin reading the document. 0 on success, else the reader's error code. */
typedef int32_t (*SxReaderBeginFn)(void *instance, sx_word *identity, uint32_t size, sx_word *inputStream);
/* 3: the next chunk of tokens (see the conventions above). */
typedef int32_t (*SxReaderReadFn)(void *instance, uint8_t *buffer, int32_t *length, int32_t *status,
                                  int32_t max);
/* 5 and 10: two words from the host or the converter (SX_PASS_*). */
typedef intptr_t (*SxReaderPassFn)(void *instance, intptr_t a, intptr_t b);
/* 6: switch the following reads to a sub-stream: kind 0 footnotes, 1
 * endnotes, 2 comments, 3 the reader's second reference kind. 0 when the
 * reads deliver that item's tokens. */
typedef int32_t (*SxReaderOpenSubStreamFn)(void *instance, int32_t kind, int32_t id);
/* 7: back to the main stream. */
typedef int32_t (*SxReaderCloseSubStreamFn)(void *instance, int32_t kind);
/* 8: the text of link name id, zero-terminated in buffer (size bytes). 0 on success. */
typedef int32_t (*SxReaderGetNameFn)(void *instance, int32_t id, char *buffer, int32_t size);
/* 9: the charset of the document's text, 0 when unknown; may set *wide_flag. */
typedef uint32_t (*SxReaderGetCharsetFn)(void *instance, uint32_t *wideFlag);

/* The reader module's entry (named by FindReader): fills the table. */
typedef int32_t (*SxReaderEntryFn)(sx_word *table);

/* Reader flags given to ReaderOpen. */
enum { SX_RFLAG_20 = 0x20, SX_RFLAG_40 = 0x40, SX_RFLAG_80 = 0x80, SX_RFLAG_2000 = 0x2000 };

/* SourceDescriptor (request 2): 17 words. The module's copy has word 0 = 3,
 * word 1 = 5 and word 4 = the reader instance; image requests put a name
 * address into word 3 of their copies. */
#define SX_SOURCE_WORDS 17
enum { SX_SOURCE_KIND = 0, SX_SOURCE_VERSION = 1, SX_SOURCE_NAME = 3, SX_SOURCE_INSTANCE = 4 };

/* ReaderRecord (request 11): 8 words, opaque to the module. */
#define SX_RECORD_WORDS 8

/* StyleRecord (request 12): 7 words. */
#define SX_STYLE_WORDS 7
enum {
  SX_STYLE_NAME_COPY = 0, /* module's copy: its own zero-terminated name, or 0 */
  SX_STYLE_NAME = 1,      /* SxText *: the reader's name descriptor */
  SX_STYLE_CHARSET = 2,   /* charset of the name */
  SX_STYLE_HEADING = 3,   /* module's copy: the matching HeadingStyle, or the reader's 0 */
  SX_STYLE_WORD4 = 4,     /* our readers: the style's own outline level + 1, 0 for none */
  SX_STYLE_WORD5 = 5,
  SX_STYLE_WORD6 = 6
};

/* InputStream: the host's stream object of the input document, an array of
 * SX_STREAM_WORDS words whose slots hold functions taking the object first. */
#define SX_STREAM_WORDS 16
enum {
  SX_STREAM_READ = 9,  /* SxStreamReadFn, for readers */
  SX_STREAM_READY = 8, /* SxStreamReadyFn */
  SX_STREAM_SEEK = 11, /* SxStreamSeekFn */
  SX_STREAM_TELL = 12, /* SxStreamTellFn */
  SX_STREAM_CLOSE = 13 /* SxStreamCloseFn */
};
typedef int32_t (*SxStreamReadyFn)(sx_word *stream);
typedef int32_t (*SxStreamReadFn)(sx_word *stream, void *buffer, int32_t size); /* bytes read, -1 on error */
typedef int32_t (*SxStreamSeekFn)(sx_word *stream, int32_t offset, int32_t origin); /* 0 start, 2 end */
typedef int32_t (*SxStreamTellFn)(sx_word *stream);
typedef void (*SxStreamCloseFn)(sx_word *stream);

/* ReaderPass (entry 5) as our readers understand it: (instance, a, b) with b
 * a request code and a the address of its record. The converter reaches it
 * with CREQ_READER_PASS (p = a, n = b); the host with PassToReader (a, b).
 *
 * SX_PASS_IMAGE_BYTES: a is an SxImageBytes; the reader streams the bytes of
 * the image object `name` (word 3 of the SourceDescriptor copy of an image
 * held inside the document) to `sink` and sets `result` to 0, or to non-zero
 * when there is no such object.
 * SX_PASS_PROPERTY: a is an SxProperty; the reader copies the document
 * property `name` ("title", "author", ...) zero-terminated into value (size
 * bytes) and sets `result` to 0, or non-zero when it has none. "language"
 * is the document's default language as a BCP 47 tag ("en-GB"); the host
 * asks for it after BeginJob, for the output's lang attributes.
 * SX_PASS_LAST_ERROR: a is an int32_t * that receives the reader's last
 * error code (SX_RERR_*), 0 for none; a failed ReaderRead leaves it set.
 * SX_PASS_NOTE_LABEL: a is an SxNoteLabel; after the main stream, the reader
 * copies the label that the document shows for footnote (kind 0) or endnote
 * (kind 1) id, in UTF-8 and zero-terminated, and sets `result` to 0, or to
 * non-zero when it has none (the note's id is then its label).
 * SX_PASS_IMAGE_PART: a is an SxImagePart; the reader sets `part` to a number
 * of the object `name` stands for, the same for every spelling of a name
 * that reaches that object, and `result` to 0, or non-zero when there is no
 * such object. */
enum {
  SX_PASS_IMAGE_BYTES = 1,
  SX_PASS_PROPERTY = 2,
  SX_PASS_LAST_ERROR = 3,
  SX_PASS_NOTE_LABEL = 4,
  SX_PASS_IMAGE_PART = 5
};
typedef struct SxNoteLabel {
  int32_t kind;
  int32_t id;
  char label[68];
  int32_t result;
} SxNoteLabel;
typedef struct SxImagePart {
  const char *name;
  uint64_t part;
  int32_t result;
} SxImagePart;

/* What the host asks of the document's reading, in the services word
 * SX_HOST_READER_SETTINGS when ReaderOpen is called; no settings, and a
 * reader that does not know them, keep the defaults. */
enum { SX_TRACK_ACCEPT = 0, SX_TRACK_REJECT = 1, SX_TRACK_ALL = 2 };
enum { SX_TEXT_HEADINGS_NUMBERED = 1, SX_TEXT_HEADINGS_CAPS = 2 };
typedef struct SxReaderSettings {
  int32_t comments;         /* 1 keep (the default), 0 drop the comment references */
  int32_t trackChanges;     /* SX_TRACK_*: accept (the default), reject, or show both marked */
  const char *inputCharset; /* the input's charset by name (text formats), or 0: the reader detects it */
  int32_t maxParseMiB;      /* formats parsed whole: the largest input in MiB; 0 = the reader's default */
  int32_t mainContent;      /* 1: a web page keeps only its main content */
  int32_t textHeadings;     /* SX_TEXT_HEADINGS_* bits: which heading guesses plain text gets */
  const char *password;     /* the password of an encrypted document, or 0 */
} SxReaderSettings;
typedef struct SxImageBytes {
  const char *name;
  int32_t (*sink)(void *context, const void *bytes, int32_t count); /* non-zero: go on */
  void *context;
  int32_t result;
} SxImageBytes;
typedef struct SxProperty {
  const char *name;
  char *value;
  int32_t size;
  int32_t result;
} SxProperty;

/* Error codes of our readers, from ReaderBegin or SX_PASS_LAST_ERROR. They
 * lie above the module's own codes. */
enum {
  SX_RERR_IO = 101,               /* the file cannot be opened or read */
  SX_RERR_NOT_ZIP = 102,          /* not a zip archive */
  SX_RERR_NO_MAIN_PART = 103,     /* no main document part */
  SX_RERR_CORRUPT = 104,          /* truncated or corrupt archive, CRC error */
  SX_RERR_ENCRYPTED = 105,        /* encrypted document */
  SX_RERR_DTD = 106,              /* DTD or entity declaration in a part */
  SX_RERR_TOO_DEEP = 107,         /* XML nested deeper than the limit */
  SX_RERR_TOO_MANY_ENTRIES = 108, /* more archive entries than the limit */
  SX_RERR_INFLATION = 109,        /* a part inflates far beyond its compressed size */
  SX_RERR_TOO_LARGE = 110,        /* total inflated size above the limit */
  SX_RERR_BAD_RELATIONSHIP = 111, /* a relationship target escapes the package */
  SX_RERR_XML = 112,              /* malformed XML */
  SX_RERR_MEMORY = 113,           /* out of memory */
  SX_RERR_BUFFER = 114,           /* the read buffer cannot hold the next token */
  SX_RERR_NEEDS_PASSWORD = 115,   /* encrypted, and no password or a wrong one was given */
  SX_RERR_INPUT_TOO_LARGE = 116,  /* larger than the limit of a format that is parsed whole */
  SX_RERR_CHARSET = 117,          /* the input's charset is unknown or its text cannot be converted */
  SX_RERR_DRM = 118,              /* a book whose content is encrypted */
  SX_RERR_PAGE_TOO_DEEP = 130,    /* a web page whose elements nest beyond the parser's limit */
  SX_RERR_NO_CONTAINER = 140,     /* a book without META-INF/container.xml */
  SX_RERR_NO_PACKAGE_DOC = 141,   /* the container names no package document the book holds */
  SX_RERR_SPINE_NOT_LISTED = 142, /* a spine item is missing from the manifest */
  SX_RERR_SPINE_FILE = 143,       /* a spine item's file is missing from the book */
  SX_RERR_PATH_ESCAPES = 144,     /* a manifest path climbs out of the book */
  SX_RERR_EMPTY_SPINE = 145,      /* the spine lists no content document */
  SX_RERR_PDF_OVER_LIMIT = 160,   /* a PDF that needs more memory than the reader's limit (a bomb) */
  SX_RERR_PDF_DAMAGED = 161       /* a PDF the library cannot open or repair */
  /* Codes of one format: 130-139 web pages, 140-149 books, 150-159 Markdown
   * and plain text, 160-169 PDF. */
};

#endif
