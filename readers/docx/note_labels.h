// The labels that Word shows for footnotes and endnotes: numbers counted
// separately for each kind in reference order, in the format, from the
// start and with the restarts that the document's settings and its
// sections give; a reference with a custom mark shows that mark.
#ifndef SECTEX_DOCX_NOTE_LABELS_H
#define SECTEX_DOCX_NOTE_LABELS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/docx/kit.h"

namespace docx {

enum class NoteKind { kFootnote = 0, kEndnote = 1 };

// What w:footnotePr or w:endnotePr sets; unset fields fall back to the
// document's settings, then to Word's defaults (decimal footnotes, lower
// roman endnotes, from 1, continuous).
struct NoteNumbering {
  std::optional<std::string> format;
  std::optional<int> start;
  std::optional<bool> restartEachSection;  // numRestart eachSect; eachPage counts on
};

// Reads the numRestart, numStart or numFmt element of a note properties
// element into numbering; other elements change nothing.
void ReadNoteNumberingElement(std::string_view local, const char *value, NoteNumbering &numbering);

class NoteLabels {
 public:
  // With the w:footnotePr and w:endnotePr of settings.xml (part may be empty).
  static NoteLabels Read(const Package &package, const std::string &settingsPart);

  // A numbered reference in the document's order; a repeated id keeps its first label.
  void Reference(NoteKind kind, int32_t id);
  // A reference whose mark is the text of its run that follows (w:customMarkFollows).
  void CustomMark(NoteKind kind, int32_t id, std::string_view text);
  // The note properties of the section's w:sectPr, and the section's end.
  void SetSectionNumbering(NoteKind kind, const NoteNumbering &numbering);
  void EndSection();

  std::optional<std::string> Label(NoteKind kind, int32_t id) const;
  // The custom mark of a note whose reference has one.
  std::optional<std::string> CustomMarkOf(NoteKind kind, int32_t id) const;

 private:
  struct Entry {
    size_t section = 0;
    int inDocument = 0;  // its number among the kind's numbered references, from 0
    int inSection = 0;
    std::optional<std::string> customMark;
  };
  struct Counters {
    int inDocument = 0, inSection = 0;
  };

  std::array<NoteNumbering, 2> document_;
  std::array<std::unordered_map<int32_t, Entry>, 2> entries_;
  std::array<Counters, 2> counters_;
  std::vector<std::array<NoteNumbering, 2>> sections_;  // by section, as their w:sectPr say
  size_t section_ = 0;
};

}  // namespace docx

#endif
