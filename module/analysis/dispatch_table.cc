// The dispatch table: for each token code 0 to 38, the fixed size of its
// tokens, or the handler that reads them and decides their size. Code 39
// (Extension) has no entry: the scanner steps it by its length field.
// DefaultHandler steps over a token without reading its payload.
#include "module/analysis/dispatch.h"
#include "module/analysis/format_state.h"
#include "module/analysis/heading_detection.h"
#include "module/analysis/notes_links.h"
#include "module/analysis/outline.h"
#include "module/analysis/transcode.h"

namespace sectex {

// clang-format off
const DispatchEntry kTokenDispatchTable[kTokenDispatchCount] = {
    {0, TranscodeTextRun},      // 0 TextRun
    {0, ParagraphFormatHandler}, // 1 ParagraphFormat
    {0, DefaultHandler},        // 2 Opaque2
    {0, SpecialCharHandler},    // 3 SpecialChar
    {0, CharAttributeHandler},  // 4 CharAttribute
    {0, StyleIdsHandler},       // 5 StyleIds
    {0, RegionHandler},         // 6 Region
    {0, DefaultHandler},        // 7 Opaque7
    {0, BreakLongHandler},      // 8 BreakLong
    {9, nullptr},               // 9 Fixed9
    {0, FieldHandler},          // 10 Field
    {1, nullptr},               // 11 Filler
    {0, BreakShortHandler},     // 12 BreakShort
    {0, ParagraphEndHandler},   // 13 ParagraphEnd
    {5, nullptr},               // 14 Fixed14
    {0, FontChangeHandler},     // 15 FontChange
    {0, NotePairHandler},       // 16 NotePair
    {0, LinkHandler},           // 17 Link
    {6, nullptr},               // 18 Fixed18
    {0, DefaultHandler},        // 19 Opaque19
    {0, ContentMarkHandler},    // 20 ContentMark
    {12, nullptr},              // 21 Fixed21
    {5, nullptr},               // 22 Fixed22
    {0, DefaultHandler},        // 23 Opaque23
    {10, nullptr},              // 24 Fixed24
    {0, OutlineLevelHandler},   // 25 OutlineLevel
    {0, NestingHandler},        // 26 Nesting
    {0, CharsetHandler},        // 27 Charset
    {0, StyleHandler},          // 28 Style
    {0, DefaultHandler},        // 29 Opaque29
    {0, DefaultHandler},        // 30 Opaque30
    {0, DefaultHandler},        // 31 Opaque31
    {0, DefaultHandler},        // 32 Opaque32
    {21, nullptr},              // 33 Fixed33
    {0, DefaultHandler},        // 34 Opaque34
    {6, nullptr},               // 35 Fixed35
    {7, nullptr},               // 36 Fixed36
    {9, nullptr},               // 37 Fixed37
    {0, AddOutlineEntry},       // 38 Outline
};
// clang-format on

}  // namespace sectex
