/*
 * Builds the ids and labels that tie notes to their references, and converts twips to pixels. Ids
 * and labels depend only on the kind and number, so the same pair gives the same string wherever
 * it is written.
 */
#include "converters/common/notes.h"

namespace sectex::conv {
namespace {

const char *Prefix(NoteKind kind) {
  switch (kind) {
    case NoteKind::kFootnote:
      return "fn";
    case NoteKind::kEndnote:
      return "en";
    case NoteKind::kComment:
      return "cm";
    case NoteKind::kReference:
      return "rf";
  }
  // Reached only by a value outside the enumerators, which is then treated as a footnote.
  return "fn";
}

}  // namespace

const char *NoteKindName(NoteKind kind) {
  switch (kind) {
    case NoteKind::kFootnote:
      return "footnote";
    case NoteKind::kEndnote:
      return "endnote";
    case NoteKind::kComment:
      return "comment";
    case NoteKind::kReference:
      return "reference";
  }
  return "footnote";
}

std::string NoteId(NoteKind kind, int32_t id) { return std::string(Prefix(kind)) + "-" + std::to_string(id); }

std::string NoteRefId(NoteKind kind, int32_t id) {
  return std::string(Prefix(kind)) + "ref-" + std::to_string(id);
}

std::string NoteLabel(NoteKind kind, int32_t id) {
  switch (kind) {
    case NoteKind::kComment:
      return std::string("c") + std::to_string(id);
    case NoteKind::kReference:
      return std::string("r") + std::to_string(id);
    default:
      return std::to_string(id);
  }
}

int32_t TwipsToPixels(int32_t twips) {
  // Fifteen twips make a pixel, and adding 7 rounds to the nearest: 22 gives 29 / 15 = 1, 23 gives
  // 30 / 15 = 2. The sum is taken in 64 bits so that it cannot overflow near the top of the range.
  return twips <= 0 ? 0 : static_cast<int32_t>((int64_t{twips} + 7) / 15);
}

}  // namespace sectex::conv
