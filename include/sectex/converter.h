/* sectex — converter modules (output kinds) and their requests.
 *
 * A converter module exports its interface entry as ordinal 26
 * (sx_ordinal_26), which fills the job's ConverterInterface: SX_CONV_WORDS
 * words whose indexes are given below. The module zeroes the table first; a
 * HandlerCount left 0 counts as 39. Open, Begin, End and Handlers must be set.
 *
 * The module drives one instance per job: Begin, the token handlers of a run,
 * End. A handler gets (instance, token) and answers the bytes the token
 * occupies (at least 1), or -1 for failure; a handler is called under a fault
 * guard. All output and every look-up go through the request callback
 * (SxConverterRequestFn) given to Open, called only from inside the module's
 * calls into the converter. Converters keep their state per instance.
 */
#ifndef SECTEX_CONVERTER_H
#define SECTEX_CONVERTER_H

#include "base.h"

#define SX_CONVERTER_ORDINAL 26

/* ConverterInterface: word 1 (Close) is index 0. */
#define SX_CONV_WORDS 8
enum {
  SX_CONV_CLOSE = 0,
  SX_CONV_HANDLERS = 1, /* SxTokenHandlerFn array indexed by token code */
  SX_CONV_OPEN = 2,
  SX_CONV_BEGIN = 3,
  SX_CONV_END = 4,
  SX_CONV_PASSTHROUGH = 5,
  SX_CONV_OWN = 6,          /* the converter's own; never read by the module */
  SX_CONV_HANDLER_COUNT = 7 /* entries in Handlers; 0 means 39 */
};

/* The module's request callback: (job, code, p, n) -> answer. */
typedef intptr_t (*SxConverterRequestFn)(ExportJob *job, int32_t code, intptr_t p, intptr_t n);

typedef void (*SxConverterCloseFn)(void *instance, intptr_t zero);
typedef int32_t (*SxTokenHandlerFn)(void *instance, const uint8_t *token);
/* Open: (job, request, 0, converterBlock, services, 0, options, flags) -> instance or null. */
typedef void *(*SxConverterOpenFn)(ExportJob *job, SxConverterRequestFn request, intptr_t zero1,
                                   sx_word *block, sx_word *services, intptr_t zero2, sx_word *options,
                                   uint32_t flags);
/* Begin a run: the start formatting (anchor encoding of attributes, font id,
 * size, paragraph format byte), the title flag (1 while a section title is
 * collected) and the note mode flag (SX_NOTE_*; 0 outside note output). */
typedef int32_t (*SxConverterBeginFn)(void *instance, uint32_t flags, uint32_t fontId, int32_t fontSize,
                                      uint32_t formatByte, int32_t title, uint32_t noteMode);
typedef int32_t (*SxConverterEndFn)(void *instance);
typedef intptr_t (*SxConverterPassthroughFn)(void *instance);
/* The module entry of ordinal 26. */
typedef int32_t (*SxConverterEntryFn)(sx_word *table);

/* Open flags. */
enum { SX_COPEN_ALWAYS = 16, SX_COPEN_OPTION = 1, SX_COPEN_FORMAT = 256 };

/* Anchor encoding of the attributes in Begin's flags. */
enum {
  SX_ANCHOR_ATTR1 = 1,    /* bold */
  SX_ANCHOR_ATTR2 = 2,    /* italic */
  SX_ANCHOR_ATTR4 = 4,    /* underline */
  SX_ANCHOR_ATTR8 = 8,    /* strike */
  SX_ANCHOR_ATTR16 = 256, /* superscript */
  SX_ANCHOR_ATTR32 = 512  /* subscript */
};

/* Note mode flags (Begin's last argument). */
enum {
  SX_NOTE_LIST1 = 1,  /* mode 0: first note list (footnotes) */
  SX_NOTE_LIST2 = 2,  /* mode 1: second note list (endnotes) */
  SX_NOTE_LIST1B = 4, /* mode 4 */
  SX_NOTE_LIST2B = 8, /* mode 5 */
  SX_NOTE_REFS6 = 16, /* mode 3: references of Field subtype 6 (comments) */
  SX_NOTE_REFS7 = 32, /* mode 2: references of Field subtype 7 */
  SX_NOTE_ALL6 = 64,  /* mode 7 */
  SX_NOTE_ALL7 = 128  /* mode 6 */
};

/* converterBlock: 29 words, from 0; the module writes 3, 4 and 17. */
#define SX_CBLOCK_WORDS 29
enum { SX_CBLOCK_START = 3, SX_CBLOCK_BOUND = 4, SX_CBLOCK_RUN_START = 17 };

/* Request codes. */
enum {
  CREQ_WRITE = 2,              /* p: text (zero-terminated after n), n: bytes -> bytes written */
  CREQ_WRITE2 = 3,             /* as CREQ_WRITE */
  CREQ_READER_PASS = 7,        /* ReaderPass(instance, p, n) -> 1, or 0 without one */
  CREQ_HOST_PASS = 10,         /* the host's ConverterRequest10(p, n) */
  CREQ_GET_RECORD = 15,        /* p: 8-word buffer, n: record number from 1 -> 1 or 0 */
  CREQ_IMAGE = 16,             /* p: ImageRequest, n: 0 acquire, else release */
  CREQ_GET_OPTION_VALUE = 17,  /* p: int32_t * -> 1 or 0 */
  CREQ_GET_NAME = 18,          /* p: const char ** , n: name id (below 0: detected address) -> 1 or 0 */
  CREQ_OPTION_CALL_19 = 19,    /* p: five words */
  CREQ_OPTION_CALL_20 = 20,    /* p: three words */
  CREQ_NEXT_OUTPUT = 21,       /* ask the host for the next output stream -> 1 or 0 */
  CREQ_OPTION_CALL_22 = 22,    /* p: four words */
  CREQ_GET_STYLE = 24,         /* p: 7-word buffer, n: style number from 1 -> 1 or 0 */
  CREQ_GET_OUTLINE_LEVEL = 26, /* p: entry index from 0 -> its level, or 0 */
  CREQ_GET_SECTION_LEVEL = 27  /* -> heading level of the section being rendered, or 0 */
};

/* Output stream object: its word 2 is the write operation. */
#define SX_OUTPUT_WRITE 2
typedef int32_t (*SxOutputWriteFn)(sx_word *stream, const void *bytes, int32_t count);

/* ImageRequest: 15 words; word 1 is index 0. */
#define SX_IMAGE_WORDS 15
enum {
  SX_IMAGE_TOKEN = 0,     /* in: the image token's code byte */
  SX_IMAGE_TARGET = 1,    /* out: char * path (DupString), or a SourceDescriptor copy */
  SX_IMAGE_WIDTH = 2,     /* out: first dimension, twips */
  SX_IMAGE_HEIGHT = 3,    /* out: second dimension, twips */
  SX_IMAGE_TEMPORARY = 4, /* out: 1 when the file is deleted at release */
  SX_IMAGE_WORD6 = 5,     /* out: payload word at q + 16 */
  SX_IMAGE_WORDS7 = 6     /* out: nine payload words from q + 20 */
};

#endif
