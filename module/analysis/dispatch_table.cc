// The dispatch table: for each token code 0 to 38, the fixed size of its
// tokens, or the handler that reads them and decides their size. Code 39
// (Extension) has no entry: the scanner steps it by its length field.
// DefaultHandler steps over a token without reading its payload.
#include "module/analysis/dispatch.h"

namespace sectex {

// clang-format off
const DispatchEntry kTokenDispatchTable[kTokenDispatchCount] = {
    {0, DefaultHandler},        // 0 TextRun
    {0, DefaultHandler},        // 1 ParagraphFormat
    {0, DefaultHandler},        // 2 Opaque2
    {0, DefaultHandler},        // 3 SpecialChar
    {0, DefaultHandler},        // 4 CharAttribute
    {0, DefaultHandler},        // 5 StyleIds
    {0, DefaultHandler},        // 6 Region
    {0, DefaultHandler},        // 7 Opaque7
    {0, DefaultHandler},        // 8 BreakLong
    {9, nullptr},               // 9 Fixed9
    {0, DefaultHandler},        // 10 Field
    {1, nullptr},               // 11 Filler
    {0, DefaultHandler},        // 12 BreakShort
    {0, DefaultHandler},        // 13 ParagraphEnd
    {5, nullptr},               // 14 Fixed14
    {0, DefaultHandler},        // 15 FontChange
    {0, DefaultHandler},        // 16 NotePair
    {0, DefaultHandler},        // 17 Link
    {6, nullptr},               // 18 Fixed18
    {0, DefaultHandler},        // 19 Opaque19
    {0, DefaultHandler},        // 20 ContentMark
    {12, nullptr},              // 21 Fixed21
    {5, nullptr},               // 22 Fixed22
    {0, DefaultHandler},        // 23 Opaque23
    {10, nullptr},              // 24 Fixed24
    {0, DefaultHandler},        // 25 OutlineLevel
    {0, DefaultHandler},        // 26 Nesting
    {0, DefaultHandler},        // 27 Charset
    {0, DefaultHandler},        // 28 Style
    {0, DefaultHandler},        // 29 Opaque29
    {0, DefaultHandler},        // 30 Opaque30
    {0, DefaultHandler},        // 31 Opaque31
    {0, DefaultHandler},        // 32 Opaque32
    {21, nullptr},              // 33 Fixed33
    {0, DefaultHandler},        // 34 Opaque34
    {6, nullptr},               // 35 Fixed35
    {7, nullptr},               // 36 Fixed36
    {9, nullptr},               // 37 Fixed37
    {0, DefaultHandler},        // 38 Outline
};
// clang-format on

}  // namespace sectex
