/* sectex — common ground of the plug-in headers.
 *
 * Conventions shared by every table in include/sectex/:
 *  - A record described by word numbers is an array of machine words
 *    (sx_word, uintptr_t): word n lies at byte n * sizeof(void *). A word that
 *    holds a number is read as (int32_t)w or (uint32_t)w.
 *  - Function entries take and return 32-bit integers and pointers. Words that
 *    only pass through a table (the two words of a reader pass, converter
 *    request arguments) are intptr_t.
 *  - Every entry has C linkage. No C++ exception ever crosses an entry.
 *  - 1 (or an address) means success, 0 (or null) failure, unless an entry
 *    says otherwise.
 *  - Tables published here only ever grow at their end.
 */
#ifndef SECTEX_BASE_H
#define SECTEX_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define SX_EXTERN_C extern "C"
#else
#define SX_EXTERN_C
#endif

#if defined(_WIN32)
#define SX_EXPORT SX_EXTERN_C __declspec(dllexport)
#else
#define SX_EXPORT SX_EXTERN_C __attribute__((visibility("default")))
#endif

typedef uintptr_t sx_word;

/* The export module's job record; opaque outside the module. */
typedef struct ExportJob ExportJob;

/* A text descriptor: two words, the bytes and their count. The host's
 * conversion entries read the source and fill the destination. */
typedef struct SxText {
  void *text;
  uintptr_t length;
} SxText;

/* Module entries are found by name or by ordinal: an "entry name" below
 * 65536 is an ordinal N, exported by the module as the C symbol sx_ordinal_N. */
#define SX_ORDINAL(n) ((const char *)(uintptr_t)(n))
#define SX_IS_ORDINAL(name) ((uintptr_t)(name) < 65536u)

/* Character sets are the host's numbers. */
enum {
  SX_CHARSET_NONE = 0,
  SX_CHARSET_UTF16LE = 51, /* two bytes per character */
  SX_CHARSET_UTF16BE = 52,
  SX_CHARSET_UTF16LE_OUT = 53, /* output charsets: no inserted line breaks */
  SX_CHARSET_UTF16BE_OUT = 54,
  SX_CHARSET_UTF8 = 65,
  SX_CHARSET_HOST = 95 /* text already in hostTargetCharset */
};

#endif
