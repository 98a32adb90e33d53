/* sectex — export options and heading rules, given by the host to BeginJob.
 *
 * ExportOptions is an array of SX_OPTIONS_WORDS words (base.h), shared by the
 * host, the module and the converter; the module reads the words named here
 * and never writes the record. Flags count as set when non-zero. Words not
 * named belong to the host and the converter.
 *
 * HeadingStyle and HeadingSettings are the host's too and must stay valid
 * while the job uses them.
 */
#ifndef SECTEX_OPTIONS_H
#define SECTEX_OPTIONS_H

#include "base.h"

#define SX_OPTIONS_WORDS 96

enum {
  SX_OPT_CALLBACK19 = 16,        /* SxOptionCallback19Fn: converter request 19 */
  SX_OPT_CALLBACK20 = 17,        /* SxOptionCallback20Fn: converter request 20 */
  SX_OPT_CALLBACK22 = 18,        /* SxOptionCallback22Fn: converter request 22 */
  SX_OPT_VALUE17 = 23,           /* value that converter request 17 gives */
  SX_OPT_VALUE17_OFF = 24,       /* request 17 answers 0 */
  SX_OPT_PAGE_MEMORY_LIMIT = 26, /* i32 bytes of pages kept in memory before spilling */
  SX_OPT_AUTO_HYPERLINKS = 27,   /* turn written addresses into links */
  SX_OPT_CONVERTER_FLAG = 30,    /* the converter's open flags get 1 */
  SX_OPT_READER_FLAG40 = 31,     /* reader flags get 0x40 */
  SX_OPT_READER_FLAG20 = 32,     /* reader flags get 0x20 */
  SX_OPT_DATE_FLAGS = 49,        /* SX_DATE_FIXED */
  SX_OPT_HEADING_STYLE_COUNT = 59,
  SX_OPT_HEADING_STYLES = 60, /* address of HeadingStyle records (7 words each) */
  SX_OPT_DEFAULT_CHARSET = 64,
  SX_OPT_DEFAULT_CHARSET_SET = 65,
  SX_OPT_TARGET_CHARSET = 66,
  SX_OPT_TARGET_CHARSET_SET = 67,
  SX_OPT_FEATURE_FLAGS = 73, /* SX_FEATURE_* */

  /* Words of the host and the converters; the module does not read them. */
  SX_OPT_OUTPUT_DIR = 80,   /* const char *: folder that receives image files, or 0 */
  SX_OPT_IMAGE_PREFIX = 81, /* const char *: how section files refer to that folder ("" or "images/") */
  SX_OPT_IMAGE_REPORT = 82, /* SxImageReport *: the image budget and what became of the images, or 0 */
  SX_OPT_CHUNK_EVENTS = 83, /* non-zero: the Markdown converter reports its blocks (host.h, chunk events) */
  SX_OPT_EMBED_IMAGES = 84  /* non-zero: images are written inline as data: URIs; no image files */
};

/* The host's record of one document's images, filled in by the converter. */
typedef struct SxImageReport {
  uint64_t byteBudget;   /* host: most bytes of image files to write; 0 = no limit */
  uint64_t bytesWritten; /* converter: bytes of the image files written so far */
  int32_t writeError;    /* converter: errno of the first image file that could not be written, else 0 */
  int32_t omitted;       /* converter: images left out because the budget was spent */
  /* host: called with the file name of each image file written, or 0 */
  void (*written)(void *context, const char *file);
  void *context;
} SxImageReport;

enum { SX_DATE_FIXED = 1 }; /* date fields read "01/01/2000" */

enum {
  SX_FEATURE_SKIP_OUTLINE = 8,    /* Outline tokens have no effect */
  SX_FEATURE_READER_FLAG2000 = 16 /* reader flags get 0x2000 */
};

typedef intptr_t (*SxOptionCallback19Fn)(uint32_t hostHandle, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                                         intptr_t e);
typedef intptr_t (*SxOptionCallback20Fn)(uint32_t hostHandle, intptr_t a, intptr_t b, intptr_t c);
typedef intptr_t (*SxOptionCallback22Fn)(uint32_t hostHandle, intptr_t a, intptr_t b, intptr_t c, intptr_t d);

/* HeadingStyle: seven words naming a paragraph style and its heading level. */
#define SX_HEADING_STYLE_WORDS 7
enum {
  SX_HSTYLE_NAME = 0,   /* const char *, zero-terminated */
  SX_HSTYLE_LENGTH = 1, /* i32 bytes, without the terminator */
  SX_HSTYLE_FLAGS = 6   /* SX_HSTYLE_NEVER, or one level bit */
};
enum {
  SX_HSTYLE_NEVER = 1,  /* paragraphs of this style are never headings */
  SX_HSTYLE_LEVEL1 = 2, /* the lowest level bit set gives the level */
  SX_HSTYLE_LEVEL2 = 4,
  SX_HSTYLE_LEVEL3 = 8,
  SX_HSTYLE_LEVEL4 = 16,
  SX_HSTYLE_LEVEL5 = 32,
  SX_HSTYLE_LEVEL6 = 64
};

/* Criteria for one heading level. All twelve words 0: the level is unused.
 * All comparisons are signed. */
typedef struct HeadingDescriptor {
  int32_t minChars;
  int32_t maxChars;
  int32_t minSize;
  int32_t maxSize;
  int32_t needAttribute1;
  int32_t needAttribute2;
  int32_t needAttribute4;
  int32_t needParagraphFlag;
  int32_t noSpecialChars;
  int32_t reserved;
  int32_t styleId1; /* -1 for any */
  int32_t styleId2; /* -1 for any */
} HeadingDescriptor;

typedef struct HeadingSettings {
  uint32_t headingsInRegions;
  uint32_t keepDetecting;
  const HeadingDescriptor *descriptor[6]; /* levels 1 to 6; null for none */
} HeadingSettings;

#endif
