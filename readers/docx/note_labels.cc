/*
 * Works out the label shown for each footnote and endnote. The settings part supplies
 * document-wide numbering; after that, references, custom marks and section ends are reported in
 * document order and recorded as counts for each note. No label is stored: Label combines a note's
 * counts with the numbering of its section when asked. A section's own numbering must therefore be
 * set before EndSection moves on, and a label asked for earlier than that would not reflect it.
 */
#include "readers/docx/note_labels.h"

#include <cstring>

#include "readers/docx/kit.h"
#include "readers/docx/numbering.h"
#include "readers/docx/properties.h"

namespace docx {
namespace {

// Bounds the start so that adding a note count to it in Label has ample room within an int.
constexpr int kMaxStart = 1 << 20;
constexpr size_t kMaxCustomMark = 64;

size_t Index(NoteKind kind) { return static_cast<size_t>(kind); }

// The w:footnotePr and w:endnotePr children of settings.xml's root. They
// come before w:compat, w:docVars and w:rsids, where the parse stops: the
// rest of the part is often most of it.
class SettingsHandler : public XmlHandler {
 public:
  explicit SettingsHandler(std::array<NoteNumbering, 2> &numbering) : numbering_(numbering) {}
  void Attach(XmlParser *parser) { parser_ = parser; }
  void StartElement(const XmlName &name, const char **attributes, int depth) override {
    if (name.ns != Ns::kW) return;
    if (depth == 2 && (name.local == "compat" || name.local == "docVars" || name.local == "rsids")) {
      parser_->Stop();
      return;
    }
    if (depth == 2) {
      // Each child of the root sets this anew, so depth 3 elements are read only inside the two
      // note elements.
      inside_ = name.local == "footnotePr"  ? &numbering_[Index(NoteKind::kFootnote)]
                : name.local == "endnotePr" ? &numbering_[Index(NoteKind::kEndnote)]
                                            : nullptr;
    } else if (depth == 3 && inside_) {
      ReadNoteNumberingElement(name.local, FindAttribute(attributes, Ns::kW, "val"), *inside_);
    }
  }
  void EndElement(const XmlName &, int depth) override {
    if (depth == 2) inside_ = nullptr;
  }
  void Text(std::string_view) override {}

 private:
  std::array<NoteNumbering, 2> &numbering_;
  NoteNumbering *inside_ = nullptr;
  XmlParser *parser_ = nullptr;
};

// Word's "chicago" marks: *, †, ‡, §, then doubled, tripled ...
std::string Chicago(int value) {
  static const char *const kMarks[] = {"*", "\u2020", "\u2021", "\u00a7"};
  if (value < 1) return std::to_string(value);
  std::string mark;
  // Four marks make one round: value 5 gives (5 - 1) / 4 + 1 = 2 copies of mark 0, "**". The loop
  // caps the copies at 16, reached at value 61.
  const int repeat = (value - 1) / 4 + 1;
  for (int i = 0; i < repeat && i < 16; ++i) mark += kMarks[(value - 1) % 4];
  return mark;
}

}  // namespace

// A missing value or a start out of range leaves the field unset, so Label falls back to the next
// source.
void ReadNoteNumberingElement(std::string_view local, const char *value, NoteNumbering &numbering) {
  if (!value) return;
  if (local == "numFmt") {
    numbering.format = value;
  } else if (local == "numStart") {
    const auto start = NumberValue(value);
    if (start && *start >= 0 && *start <= kMaxStart) numbering.start = static_cast<int>(*start);
  } else if (local == "numRestart") {
    // Values other than "eachSect" store false rather than nothing, which lets a section override
    // a document-wide restart.
    numbering.restartEachSection = std::strcmp(value, "eachSect") == 0;
  }
}

NoteLabels NoteLabels::Read(const Package &package, const std::string &settingsPart) {
  NoteLabels labels;
  const auto entry = settingsPart.empty() ? std::nullopt : package.Find(settingsPart);
  if (entry) {
    SettingsHandler handler(labels.document_);
    PartCursor cursor(package, *entry);
    XmlParser parser(handler);
    handler.Attach(&parser);
    ParseWhole(cursor, parser);
  }
  return labels;
}

void NoteLabels::Reference(NoteKind kind, int32_t id) {
  Counters &counters = counters_[Index(kind)];
  // Only the first reference to an id takes a number; repeating it changes neither entry nor
  // counters. The stored counts start at 0, as Label adds the start value.
  if (entries_[Index(kind)]
          .try_emplace(id, Entry{section_, counters.inDocument, counters.inSection, {}})
          .second) {
    ++counters.inDocument;
    ++counters.inSection;
  }
}

void NoteLabels::CustomMark(NoteKind kind, int32_t id, std::string_view text) {
  // The counters stay put, so a note with its own mark uses up no number.
  auto [entry, added] = entries_[Index(kind)].try_emplace(id, Entry{section_, 0, 0, std::string()});
  if (!entry->second.customMark) {
    if (!added) return;  // numbered already
    entry->second.customMark = std::string();
  }
  std::string &mark = *entry->second.customMark;
  // The text may come in several pieces, which are joined until the mark holds kMaxCustomMark
  // bytes.
  mark.append(Utf8Prefix(text, kMaxCustomMark > mark.size() ? kMaxCustomMark - mark.size() : 0));
}

void NoteLabels::SetSectionNumbering(NoteKind kind, const NoteNumbering &numbering) {
  // Grown on demand: sections skipped over get unset fields, and Label treats those beyond the end
  // as having no numbering of their own.
  if (sections_.size() <= section_) sections_.resize(section_ + 1);
  sections_[section_][Index(kind)] = numbering;
}

void NoteLabels::EndSection() {
  ++section_;
  // The document-wide count runs on across sections.
  for (Counters &counters : counters_) counters.inSection = 0;
}

std::optional<std::string> NoteLabels::CustomMarkOf(NoteKind kind, int32_t id) const {
  const auto found = entries_[Index(kind)].find(id);
  if (found == entries_[Index(kind)].end()) return std::nullopt;
  // Also empty for a note that is known but numbered.
  return found->second.customMark;
}

std::optional<std::string> NoteLabels::Label(NoteKind kind, int32_t id) const {
  const auto found = entries_[Index(kind)].find(id);
  if (found == entries_[Index(kind)].end()) return std::nullopt;
  const Entry &entry = found->second;
  if (entry.customMark) return *entry.customMark;
  const NoteNumbering *own =
      entry.section < sections_.size() ? &sections_[entry.section][Index(kind)] : nullptr;
  const NoteNumbering &document = document_[Index(kind)];
  // Decides field by field, the section first, then the document, then the default, so a section
  // that sets only a format keeps the document's start.
  auto pick = [&](auto field, auto fallback) {
    if (own && (own->*field)) return *(own->*field);
    if (document.*field) return *(document.*field);
    return fallback;
  };
  const std::string format =
      pick(&NoteNumbering::format, std::string(kind == NoteKind::kEndnote ? "lowerRoman" : "decimal"));
  const int start = pick(&NoteNumbering::start, 1);
  const bool eachSection = pick(&NoteNumbering::restartEachSection, false);
  // For the third note of the document that is the first of its section, the counts are 2 and 0:
  // with start 1 the value is 3, or 1 when sections restart.
  const int value = start + (eachSection ? entry.inSection : entry.inDocument);
  if (format == "chicago") return Chicago(value);
  std::string label = FormatListNumber(value, format);
  // A format that yields no text falls back to plain digits, so a known, numbered note has a
  // label.
  return label.empty() ? std::to_string(value) : label;
}

}  // namespace docx
