// Indexing the notes and comments of a part.
#include "readers/docx/note_index.h"

#include <cstring>

#include "readers/docx/kit.h"
#include "readers/docx/properties.h"

namespace docx {
namespace {

// Collects the byte offset of each note's start tag and the end of the root's start tag during one
// parse of the part.
class IndexHandler : public XmlHandler {
 public:
  void Attach(XmlParser *parser) { parser_ = parser; }
  void StartElement(const XmlName &name, const char **attributes, int depth) override {
    if (depth == 1) {
      rootEnd = parser_->EventOffset() + static_cast<uint64_t>(parser_->EventBytes());
      return;
    }
    if (depth != 2 || name.ns != Ns::kW) return;
    if (name.local != "footnote" && name.local != "endnote" && name.local != "comment") return;
    const char *type = FindAttribute(attributes, Ns::kW, "type");
    if (type && (std::strcmp(type, "separator") == 0 || std::strcmp(type, "continuationSeparator") == 0 ||
                 std::strcmp(type, "continuationNotice") == 0)) {
      return;
    }
    const auto id = NumberValue(FindAttribute(attributes, Ns::kW, "id"));
    // An id that is missing or does not fit 32 bits leaves the note out of the index.
    if (id && *id >= INT32_MIN && *id <= INT32_MAX) {
      // emplace keeps the first note when an id occurs twice.
      offsets.emplace(static_cast<int32_t>(*id), parser_->EventOffset());
    }
  }
  void EndElement(const XmlName &, int) override {}
  void Text(std::string_view) override {}

  uint64_t rootEnd = 0;
  std::unordered_map<int32_t, uint64_t> offsets;

 private:
  XmlParser *parser_ = nullptr;
};

}  // namespace

// Reads the part twice: a full parse finds the offsets, then a fresh cursor copies the prologue
// from the start. A missing part gives an index whose part() is empty, which is how callers
// recognise it.
NoteIndex NoteIndex::Read(const Package &package, std::string part) {
  NoteIndex index;
  const auto entry = part.empty() ? std::nullopt : package.Find(part);
  if (!entry) return index;
  IndexHandler handler;
  {
    PartCursor cursor(package, *entry);
    XmlParser parser(handler);
    handler.Attach(&parser);
    ParseWhole(cursor, parser);
  }
  // Checked before the copy, so a huge root tag is not gathered in memory.
  if (handler.rootEnd > kMaxMarkupBytes) throw ReaderError(SX_RERR_TOO_LARGE);
  PartCursor cursor(package, *entry);
  while (index.prologue_.size() < handler.rootEnd) {
    // A slice may be shorter than asked for, hence the loop. Asking for just the remainder makes
    // the prologue end exactly at the root tag's end.
    const std::string_view bytes = cursor.Next(handler.rootEnd - index.prologue_.size());
    if (bytes.empty()) throw ReaderError(SX_RERR_CORRUPT);
    index.prologue_.append(bytes);
  }
  index.part_ = std::move(part);
  index.offsets_ = std::move(handler.offsets);
  return index;
}

std::optional<uint64_t> NoteIndex::OffsetOf(int32_t id) const {
  const auto found = offsets_.find(id);
  if (found == offsets_.end()) return std::nullopt;
  return found->second;
}

}  // namespace docx
