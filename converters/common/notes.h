// How the converters name notes: the id prefixes of anchors and the label
// that a reference shows.
#ifndef SECTEX_CONVERTERS_COMMON_NOTES_H
#define SECTEX_CONVERTERS_COMMON_NOTES_H

#include <cstdint>
#include <string>

#include "converters/common/converter.h"

namespace sectex::conv {

// "footnote", "endnote", "comment", "reference".
const char *NoteKindName(NoteKind kind);
// The id of a note's body ("fn-3") and of its first reference ("fnref-3").
std::string NoteId(NoteKind kind, int32_t id);
std::string NoteRefId(NoteKind kind, int32_t id);
// What a reference shows: "3" for foot- and endnotes, "c3", "r3" for the others.
std::string NoteLabel(NoteKind kind, int32_t id);
// CSS pixels for twips (96 pixels an inch).
int32_t TwipsToPixels(int32_t twips);

}  // namespace sectex::conv

#endif
