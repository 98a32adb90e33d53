// Where each note or comment starts inside its part, so that a sub-stream can
// parse one of them without the others.
#ifndef SECTEX_DOCX_NOTE_INDEX_H
#define SECTEX_DOCX_NOTE_INDEX_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "readers/docx/kit.h"

namespace docx {

class NoteIndex {
 public:
  // Indexes the notes (w:footnote, w:endnote) or comments (w:comment) of a
  // part; separator and continuation notes are left out.
  static NoteIndex Read(const Package &package, std::string part);

  const std::string &part() const { return part_; }
  // The bytes from the part's start to the end of its root element's start
  // tag: fed before a note so that its namespaces are declared.
  const std::string &prologue() const { return prologue_; }
  std::optional<uint64_t> OffsetOf(int32_t id) const;

 private:
  std::string part_;
  std::string prologue_;
  std::unordered_map<int32_t, uint64_t> offsets_;
};

}  // namespace docx

#endif
