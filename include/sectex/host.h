/* sectex — the host's services table.
 *
 * HostServices is an array of SX_HOST_WORDS words (see base.h). Words 0, 103,
 * 205, 212 and 213 are data; the others hold entry addresses or 0. Every function
 * takes the table's address first, except the allocator functions (words 34
 * to 37), which take the address of word 33 (SX_HOST_ALLOCATOR).
 *
 * Ownership: blocks from Alloc, Realloc, AllocArray and DupString are freed
 * with Free. Each job gets its own table, so hostTargetCharset and errorCode
 * are per job. A host may keep private data in words SX_HOST_WORDS and up.
 */
#ifndef SECTEX_HOST_H
#define SECTEX_HOST_H

#include "base.h"

#define SX_HOST_WORDS 256

enum {
  SX_HOST_WINDOW = 0, /* data: SxHostWindowFn or 0 */
  SX_HOST_LOAD_MODULE = 3,
  SX_HOST_GET_MODULE_ENTRY = 4,
  SX_HOST_UNLOAD_MODULE = 5,
  SX_HOST_READER_REQUEST1 = 18,
  SX_HOST_MAKE_TEMP_NAME = 22,
  SX_HOST_ALLOCATOR = 33, /* the allocator functions receive &table[33] */
  SX_HOST_ALLOC = 34,
  SX_HOST_FREE = 35,
  SX_HOST_REALLOC = 36,
  SX_HOST_ALLOC_ARRAY = 37,
  SX_HOST_FIND_READER = 67,
  SX_HOST_DUP_STRING = 73,
  SX_HOST_UPPER_CASE = 75,
  SX_HOST_COUNT_CHARS = 76,
  SX_HOST_READER_REQUEST10 = 80,
  SX_HOST_CONVERTER_REQUEST10 = 81,
  SX_HOST_CONVERT_WIDE = 89,
  SX_HOST_CONVERT_TEXT = 90,
  SX_HOST_IS_LEAD_BYTE = 91,
  SX_HOST_DETECT_CHARSET = 93,
  SX_HOST_TARGET_CHARSET = 103,   /* data: what 89 and 90 convert into */
  SX_HOST_DEFAULT_CHARSET = 205,  /* data: 0 = none */
  SX_HOST_INFLATION_BUDGET = 206, /* data: MiB a reader may inflate from one document; 0 = its default */
  SX_HOST_READER_THREADS = 207,   /* data: threads a reader may use for one document; 0 = it decides */
  SX_HOST_CANCELLED = 208,        /* SxHostCancelledFn, or 0 when the host never cancels */
  SX_HOST_ERROR_CODE = 212,       /* data: the job's error code */
  SX_HOST_READER_SETTINGS = 213   /* data: const SxReaderSettings * (reader.h) for ReaderOpen, or 0 */
};

/* Word 0. Called as (services, message, param, buffer); 0 means no answer.
 * Message 5624 with param 4 asks for a directory: the buffer's first 32-bit
 * word holds 4093, the following 4096 bytes receive a zero-terminated path. */
typedef int32_t (*SxHostWindowFn)(void *window, uint32_t message, uintptr_t param, void *buffer);
#define SX_WINDOW_IMAGE_DIRECTORY 5624u

/* 3: load a module by name or path; the handle goes to *module. Non-zero: loaded. */
typedef int32_t (*SxLoadModuleFn)(sx_word *services, const char *name, void **module);
/* 4: an entry by name or ordinal (SX_ORDINAL); null when missing. */
typedef void *(*SxGetModuleEntryFn)(sx_word *services, void *module, const char *entry);
/* 5: unload a module loaded by 3. */
typedef void (*SxUnloadModuleFn)(sx_word *services, void *module);
/* 18: a request of the reader's own (reader request 1), answered for it. */
typedef intptr_t (*SxReaderRequest1Fn)(sx_word *services, void *block);
/* 22: create a new empty temporary file whose name starts with prefix;
 * its path goes to buffer (size bytes). Non-zero on success. */
typedef int32_t (*SxMakeTempNameFn)(sx_word *services, const char *prefix, char *buffer, int32_t size);
/* 34-37: the allocator. Free ignores null. */
typedef void *(*SxAllocFn)(sx_word *allocator, uint32_t size);
typedef void (*SxFreeFn)(sx_word *allocator, void *block);
typedef void *(*SxReallocFn)(sx_word *allocator, void *block, uint32_t size);
typedef void *(*SxAllocArrayFn)(sx_word *allocator, int32_t count, int32_t entrySize);
/* 67: pick the reader for a document: its module path (path_size bytes) and
 * entry name (name_size bytes). Non-zero when both are filled. */
typedef int32_t (*SxFindReaderFn)(sx_word *services, sx_word *identity, char *path, int32_t pathSize,
                                  char *name, int32_t nameSize, int32_t zero);
/* 73: a copy of a zero-terminated string, for Free; null when out of memory. */
typedef char *(*SxDupStringFn)(sx_word *services, const char *text);
/* 75: upper-case a zero-terminated string in place (ASCII letters). */
typedef void (*SxUpperCaseFn)(sx_word *services, char *text);
/* 76: the number of characters in bytes of text in charset. */
typedef int32_t (*SxCountCharsFn)(sx_word *services, const void *text, int32_t bytes, uint32_t charset);
/* 80: reader request 10, answered for the reader. */
typedef intptr_t (*SxReaderRequest10Fn)(sx_word *services, void *data, intptr_t a, intptr_t b, intptr_t c);
/* 81: converter request 10, answered for the converter. */
typedef intptr_t (*SxConverterRequest10Fn)(sx_word *services, intptr_t p, intptr_t n);
/* ConverterRequest10's n: SX_HOST_PASS_MESSAGE (0), p is a message for the
 * job's diagnostics; SX_HOST_PASS_HEADING_ID (1), p is an SxHeadingId: the
 * converter, about to write the heading of the anchor it renders, gives the
 * target id of a bookmark in it (or null); the host answers 1 with the id
 * to use in `id` (the bookmark's, else its own proposal), valid for the
 * run, or 0 when it has none to give. SX_HOST_PASS_CHUNK_EVENT: p is a
 * chunk event record (below). SX_HOST_PASS_TARGET_FILE: p is two words, the
 * name id of an internal link and a const char * that the host sets to the
 * file holding the link's target (valid while the job lasts); answered 1
 * when that is another file than the one being written, else 0. */
enum {
  SX_HOST_PASS_MESSAGE = 0,
  SX_HOST_PASS_HEADING_ID = 1,
  SX_HOST_PASS_CHUNK_EVENT = 2, /* p: a chunk event record (below) */
  SX_HOST_PASS_TARGET_FILE = 3  /* p: two words, the name id of an internal link and the file (below) */
};
typedef struct SxHeadingId {
  const char *bookmark;
  const char *id;
} SxHeadingId;

/* A chunk event: what a converter asked for block texts (options word
 * SX_OPT_CHUNK_EVENTS) tells the host as it writes each block, so that the
 * host can cut the output into chunks with their plain text. Eight words;
 * texts are UTF-8, with their byte counts. */
#define SX_CHUNK_EVENT_WORDS 8
enum {
  SX_CHUNK_KIND = 0, /* SX_CHUNK_* */
  SX_CHUNK_TEXT = 1, /* the block's plain text, a link's text, an image's alt text */
  SX_CHUNK_TEXT_LENGTH = 2,
  SX_CHUNK_VALUE = 3, /* a link's address, an image's file, a note's label */
  SX_CHUNK_VALUE_LENGTH = 4,
  SX_CHUNK_WIDTH = 5, /* an image's CSS pixels, 0 when unknown */
  SX_CHUNK_HEIGHT = 6,
  SX_CHUNK_NOTE_KIND = 7 /* a note: 0 footnote, 1 endnote, 2 comment, 3 reference */
};
enum {
  SX_CHUNK_BLOCK = 1,   /* a paragraph or code block; its Markdown is the write that follows */
  SX_CHUNK_HEADING = 2, /* a heading paragraph */
  SX_CHUNK_TABLE = 3,   /* a whole table, cells apart by " | ", rows by newlines */
  SX_CHUNK_LINK = 4,
  SX_CHUNK_IMAGE = 5,
  SX_CHUNK_NOTE = 6,    /* a note begins; the blocks until the next one are its text */
  SX_CHUNK_NOTE_REF = 7 /* a reference to the note of this label and kind */
};
/* 89: convert 16-bit text (charset 51) into hostTargetCharset. A destination
 * without text only receives the length needed; a second call fills it.
 * replacement stands for what cannot be converted. flag 1: byte order
 * rewrite in place (source and destination the same). Non-zero: done. */
typedef int32_t (*SxConvertWideFn)(sx_word *services, SxText *source, SxText *destination,
                                   int32_t replacement, int32_t flag);
/* 90: convert text of source_charset into hostTargetCharset; as 89. */
typedef int32_t (*SxConvertTextFn)(sx_word *services, uint32_t sourceCharset, SxText *source,
                                   SxText *destination, int32_t replacement);
/* 91: non-zero when byte starts a two-byte character of charset. */
typedef int32_t (*SxIsLeadByteFn)(sx_word *services, uint32_t byte, uint32_t charset);
/* 93: detect the charset; the result is left in hostTargetCharset. */
typedef void (*SxDetectCharsetFn)(sx_word *services, intptr_t zero);
/* 208: non-zero once the host has cancelled the job. A reader asks between
 * the chunks and the slices it parses, on the thread that calls it, and then
 * fails the read, so that a long first pass ends at once. */
typedef int32_t (*SxHostCancelledFn)(sx_word *services);

#endif
