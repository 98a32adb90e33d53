/* sectex — the token stream shared by readers, the module and converters.
 *
 * Framing: byte 0 is the code (0 to 39; above 39 is invalid). Code 11
 * (Filler) is one byte. Every other token has at offset 1 a little-endian
 * 32-bit length of the whole token (signed; below 1 is invalid); its payload
 * starts at offset 5. All numbers are little-endian on every platform.
 * A date Field occupies its length field plus SX_DATE_ROOM bytes.
 * docs/tokens.md has a byte table for every token.
 */
#ifndef SECTEX_TOKENS_H
#define SECTEX_TOKENS_H

#include "base.h"

enum {
  TOKEN_TEXT_RUN = 0,
  TOKEN_PARAGRAPH_FORMAT = 1,
  TOKEN_TABLE = 2, /* ours: table structure (module: stepped over) */
  TOKEN_SPECIAL_CHAR = 3,
  TOKEN_CHAR_ATTRIBUTE = 4,
  TOKEN_STYLE_IDS = 5,
  TOKEN_REGION = 6,
  TOKEN_LIST_ITEM = 7, /* ours: list item label (module: stepped over) */
  TOKEN_BREAK_LONG = 8,
  TOKEN_FIXED9 = 9,
  TOKEN_FIELD = 10,
  TOKEN_FILLER = 11,
  TOKEN_BREAK_SHORT = 12,
  TOKEN_PARAGRAPH_END = 13,
  TOKEN_LINE_BREAK = 14, /* ours, fixed 5: soft line break inside a paragraph */
  TOKEN_FONT_CHANGE = 15,
  TOKEN_NOTE_PAIR = 16,
  TOKEN_LINK = 17,
  TOKEN_BREAK = 18, /* ours, fixed 6: page or column break, horizontal rule */
  TOKEN_IMAGE = 19, /* ours: image, payload as the image request reads it */
  TOKEN_CONTENT_MARK = 20,
  TOKEN_FIXED21 = 21,
  TOKEN_TAB = 22, /* ours, fixed 5: tab inside a paragraph */
  TOKEN_OPAQUE23 = 23,
  TOKEN_FIXED24 = 24,
  TOKEN_OUTLINE_LEVEL = 25,
  TOKEN_NESTING = 26,
  TOKEN_CHARSET = 27,
  TOKEN_STYLE = 28,
  TOKEN_OPAQUE29 = 29,
  TOKEN_OPAQUE30 = 30,
  TOKEN_MATH = 31,   /* ours: an equation, its MathML and its linear text */
  TOKEN_INLINE = 32, /* ours: ruby, tracked changes, comment author (module: stepped over) */
  TOKEN_FIXED33 = 33,
  TOKEN_OPAQUE34 = 34,
  TOKEN_FIXED35 = 35,
  TOKEN_FIXED36 = 36,
  TOKEN_FIXED37 = 37,
  TOKEN_OUTLINE = 38,
  TOKEN_EXTENSION = 39
};

#define TOKEN_MAX_CODE 39
#define TOKEN_HEADER 5        /* code byte and length */
#define TOKEN_PAGE_SIZE 16384 /* a chunk never exceeds one spool page */
#define TOKEN_READ_MAX 4096   /* a reader delivers at most this per read */

/* TextRun: 5 u32 n, 9 text (n bytes, in the current text charset). Length 9 + n. */
#define TEXT_RUN_COUNT 5
#define TEXT_RUN_TEXT 9

/* ParagraphFormat, length 18: 5 u32 paragraph flag (SX_PFLAG_*), 9 u32 left
 * indent in twips, 13 u32 direction (ours, SX_PDIR_*), 17 u8 format byte (SX_ALIGN_*). */
#define PARAGRAPH_FORMAT_FLAG 5
#define PARAGRAPH_FORMAT_INDENT 9
#define PARAGRAPH_FORMAT_DIRECTION 13
#define PARAGRAPH_FORMAT_BYTE 17
#define PARAGRAPH_FORMAT_LENGTH 18
enum { SX_PFLAG_KEEP_NEXT = 1, SX_PFLAG_PAGE_BREAK_BEFORE = 2 };
enum { SX_PDIR_LTR = 0, SX_PDIR_RTL = 1 };
enum { SX_ALIGN_LEFT = 0, SX_ALIGN_CENTER = 1, SX_ALIGN_RIGHT = 2, SX_ALIGN_JUSTIFY = 3 };

/* Table, length 10 or 15: 5 u8 subtype, 6 u32 value (columns at a start, span
 * at a cell); at length 15 also 10 u32 rows (a cell start: the rows it spans,
 * 0 when it continues the merged cell above) and 14 u8 flags (TABLE_FLAG_*). */
#define TABLE_SUBTYPE 5
#define TABLE_VALUE 6
#define TABLE_ROWS 10
#define TABLE_FLAGS 14
#define TABLE_LENGTH 10
#define TABLE_LONG_LENGTH 15
/* A table start or cell start: borders are drawn; a row start: a header row. */
enum { TABLE_FLAG_BORDERED = 1, TABLE_FLAG_HEADER = 2 };
enum {
  TABLE_START = 1,
  TABLE_ROW_START = 2,
  TABLE_CELL_START = 3,
  TABLE_CELL_END = 4,
  TABLE_ROW_END = 5,
  TABLE_END = 6
};

/* SpecialChar, length 9: 5 u32 Unicode code point; counts one character. */
#define SPECIAL_CHAR_CODE 5
#define SPECIAL_CHAR_LENGTH 9

/* CharAttribute, length 9: 5 i32 code; ATTR_x switches off, ATTR_ON + x on. */
#define CHAR_ATTRIBUTE_CODE 5
#define CHAR_ATTRIBUTE_LENGTH 9
enum {
  ATTR_BOLD = 1,
  ATTR_ITALIC = 2,
  ATTR_UNDERLINE = 4,
  ATTR_STRIKE = 8,
  ATTR_SUPERSCRIPT = 16,
  ATTR_SUBSCRIPT = 32,
  ATTR_SMALL_CAPS = 64, /* ours, ignored by the module */
  ATTR_RTL = 128,       /* ours, ignored by the module: right-to-left run */
  ATTR_ON = 32768
};

/* StyleIds, length 13: 5 i32 first id, 9 i32 second id. */
#define STYLE_IDS_FIRST 5
#define STYLE_IDS_SECOND 9

/* Region, length 9: 5 u32, non-zero enters, 0 leaves. */
#define REGION_ENTER 5
#define REGION_LENGTH 9

/* ListItem, length 15 + n or 20 + n: 5 u8 level from 0, 6 u8 kind (LIST_*),
 * 7 u32 list id, 11 u32 n, 15 the label (n bytes, text charset); at 20 + n
 * also 15 + n u8 number format (LIST_FORMAT_*), 16 + n u32 the item's number.
 * Before the item's text. */
#define LIST_ITEM_LEVEL 5
#define LIST_ITEM_KIND 6
#define LIST_ITEM_LIST 7
#define LIST_ITEM_LABEL_LENGTH 11
#define LIST_ITEM_LABEL 15
#define LIST_ITEM_FORMAT_AFTER_LABEL 0
#define LIST_ITEM_NUMBER_AFTER_LABEL 1
#define LIST_ITEM_EXTRA 5
enum { LIST_BULLET = 0, LIST_ORDERED = 1 };
enum {
  LIST_FORMAT_UNKNOWN = 0,
  LIST_FORMAT_DECIMAL = 1,
  LIST_FORMAT_LOWER_LETTER = 2,
  LIST_FORMAT_UPPER_LETTER = 3,
  LIST_FORMAT_LOWER_ROMAN = 4,
  LIST_FORMAT_UPPER_ROMAN = 5,
  LIST_FORMAT_BULLET = 6,
  LIST_FORMAT_NONE = 7
};

/* Field: 5 u8 subtype. */
#define FIELD_SUBTYPE 5
enum {
  FIELD_NOTE1 = 0,
  FIELD_NOTE2 = 1,
  FIELD_INVALID2 = 2,
  FIELD_FORMAT3 = 3,
  FIELD_FORMAT4 = 4,
  FIELD_DATE = 5,
  FIELD_REF6 = 6,
  FIELD_REF7 = 7
};
/* Subtypes 0 and 1 (footnote, endnote reference), length 11: 6 u8 kind, 7 i32 note id. */
#define FIELD_NOTE_KIND 6
#define FIELD_NOTE_ID 7
#define FIELD_NOTE_LENGTH 11
/* Subtypes 6 and 7 (comment and second reference kind), length 10: 6 u32 id. */
#define FIELD_REF_ID 6
#define FIELD_REF_LENGTH 10
/* Subtype 5, date: 6 u8 format index, 7 embedded TextRun (7 code 0, 8 u32
 * 9 + m, 12 u32 m, 16 text); L = 16 + m; then SX_DATE_ROOM bytes of room
 * (Filler when delivered), not counted in L. */
#define DATE_FORMAT 6
#define DATE_RUN 7
#define DATE_RUN_LENGTH 8
#define DATE_RUN_COUNT 12
#define DATE_RUN_TEXT 16
#define SX_DATE_ROOM 80

/* FontChange, length 13: 5 u32 font id, 9 i32 size (negative v: v / -2 points). */
#define FONT_CHANGE_ID 5
#define FONT_CHANGE_SIZE 9
#define FONT_CHANGE_LENGTH 13

/* NotePair, length 38: 5 u8 kind, 30 i32 first note id, 34 i32 second note id. */
#define NOTE_PAIR_KIND 5
#define NOTE_PAIR_FIRST 30
#define NOTE_PAIR_SECOND 34
#define NOTE_PAIR_LENGTH 38

/* Link: 5 u8 subtype.
 * LINK_END, length 6.
 * LINK_START, length 22: 6 i32 id (below 0: detected address), 10, 14, 18 u32
 *   (0 for a link whose id names a reader name).
 * LINK_TARGET, length 14 + n: 6 u32 target id, 10 u32 n, 14 the target's name. */
#define LINK_SUBTYPE 5
#define LINK_ID 6
#define LINK_WORD10 10
#define LINK_WORD14 14
#define LINK_WORD18 18
#define LINK_TARGET_NAME_LENGTH 10
#define LINK_TARGET_NAME 14
#define LINK_END_LENGTH 6
#define LINK_START_LENGTH 22
enum { LINK_END = 0, LINK_START = 1, LINK_TARGET = 2 };

/* Break, fixed 6: 5 u8 kind. */
#define BREAK_KIND 5
#define BREAK_LENGTH 6
enum { BREAK_PAGE = 1, BREAK_COLUMN = 2, BREAK_RULE = 3 };

/* LineBreak and Tab, fixed 5: no payload. */
#define LINE_BREAK_LENGTH 5
#define TAB_LENGTH 5

/* Image: 5 the name, zero-terminated (a path, or an object of the document);
 * q = 5 + name length + 1: q u32 width (twips, 0 none), q+4 u32 height,
 * q+8 u32 flags (IMAGE_*), q+12 u32 unused, q+16 u32 word 6, q+20 nine u32,
 * q+56 21 bytes unused; q+77 u32 a, q+81 the alt text (a bytes).
 * Length q + 81 + a; the image request parses q + 77. */
#define IMAGE_NAME 5
#define IMAGE_WIDTH 0
#define IMAGE_HEIGHT 4
#define IMAGE_FLAGS 8
#define IMAGE_WORD6 16
#define IMAGE_WORDS7 20
#define IMAGE_PARSED 77
#define IMAGE_ALT_LENGTH 77
#define IMAGE_ALT 81
enum { IMAGE_TEMPORARY = 1, IMAGE_IN_DOCUMENT = 2 };

/* OutlineLevel, length 9: 5 i32 level (-1 is level 1; 0 and other negatives: none). */
#define OUTLINE_LEVEL_VALUE 5
#define OUTLINE_LEVEL_LENGTH 9

/* Nesting, length 6: 5 u8, 1 open, 0 close, 2 and 3 no effect. */
#define NESTING_VALUE 5
#define NESTING_LENGTH 6

/* Charset, length 9: 5 u32 charset of the following text; 0 chooses again. */
#define CHARSET_VALUE 5
#define CHARSET_LENGTH 9

/* Style, length 10: 5 u8 subtype (STYLE_PARAGRAPH takes effect), 6 i32 style number from 1. */
#define STYLE_SUBTYPE 5
#define STYLE_NUMBER 6
#define STYLE_LENGTH 10
enum { STYLE_CHARACTER = 1, STYLE_PARAGRAPH = 2 };

/* Inline (ours), length 6: 5 u8 subtype (INLINE_*). INLINE_COMMENT_BY, length
 * 14 + a + d: 6 u32 a, 10 the author (a bytes), 10 + a u32 d, 14 + a the date
 * (d bytes, as the document writes it), both UTF-8. */
#define INLINE_SUBTYPE 5
#define INLINE_LENGTH 6
#define INLINE_AUTHOR_LENGTH 6
#define INLINE_AUTHOR 10
enum {
  INLINE_RUBY = 1,      /* the base text follows */
  INLINE_RUBY_TEXT = 2, /* the annotation follows */
  INLINE_RUBY_END = 3,
  INLINE_INSERTED = 4, /* tracked insertion, shown with --track-changes=all */
  INLINE_INSERTED_END = 5,
  INLINE_DELETED = 6, /* tracked deletion, shown with --track-changes=all */
  INLINE_DELETED_END = 7,
  INLINE_COMMENT_BY = 8 /* after a comment's mark: who wrote it and when */
};

/* Outline: 5 u8 subtype. Entry: 6 u32 level (0 top), 10 u32 value, 14 i32 n,
 * 18 text. Select: 6 u32 entry number from 1 (0 none). */
#define OUTLINE_SUBTYPE 5
#define OUTLINE_ENTRY_LEVEL 6
#define OUTLINE_ENTRY_VALUE 10
#define OUTLINE_ENTRY_COUNT 14
#define OUTLINE_ENTRY_TEXT 18
#define OUTLINE_SELECT_NUMBER 6
enum { OUTLINE_ENTRY = 2, OUTLINE_SELECT = 3 };

/* Math: 5 u8 subtype. An equation is MATH_START, MATH_MARKUP tokens (their
 * bytes joined: the content of a MathML math element, UTF-8, escaped,
 * well-formed), its linear form as TextRuns, then MATH_END, all inside one
 * paragraph.
 * MATH_START, length 7: 6 u8 display (1: displayed, 0: inline).
 * MATH_MARKUP, length 10 + n: 6 u32 n, 10 n bytes, cut on character boundaries.
 * MATH_END, length 6. */
#define MATH_SUBTYPE 5
#define MATH_DISPLAY 6
#define MATH_START_LENGTH 7
#define MATH_MARKUP_COUNT 6
#define MATH_MARKUP_TEXT 10
#define MATH_END_LENGTH 6
enum { MATH_START = 1, MATH_MARKUP = 2, MATH_END = 3 };

/* Little-endian access that is safe on any alignment. */
static inline uint32_t sx_get_u32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline int32_t sx_get_i32(const uint8_t *p) { return (int32_t)sx_get_u32(p); }
static inline void sx_put_u32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

#endif
