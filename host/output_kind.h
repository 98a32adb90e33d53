// The kinds of output the host writes, and the text each file kind
// puts around what the converter renders.
#ifndef SECTEX_HOST_OUTPUT_KIND_H
#define SECTEX_HOST_OUTPUT_KIND_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sectex::host {

enum class OutputKind { kText, kHtml, kXml, kMarkdown, kJson };

std::optional<OutputKind> OutputKindByName(std::string_view name);  // "text", "html", "xml", "md", "json"
const char *OutputKindName(OutputKind kind);
const char *FileExtension(OutputKind kind);  // ".txt", ".html", ".xml", ".md", ".jsonl"
// The module's output kind that runs the job: 2 for XML, 1 for the others.
int32_t JobOutputKind(OutputKind kind);

// The kinds of notes that a section's references call for, as the
// converter's Passthrough answers them.
enum NoteKindBits : uint32_t {
  kFootnotes = 1,  // WriteNotes mode 0
  kEndnotes = 2,   // mode 1
  kComments = 4,   // mode 3
  kReferences = 8  // mode 2
};

// The parts of a file around the converter's output, in UTF-8. Titles are
// plain UTF-8 text; they are escaped here. language: the document's language
// tag for lang (HTML) or xml:lang (XML); empty for none.
struct FileWrapper {
  static std::string Open(OutputKind kind, std::string_view title, std::string_view charsetLabel, int level,
                          std::string_view language);
  static std::string Close(OutputKind kind);
  static std::string NotesOpen(OutputKind kind, uint32_t noteKind);
  static std::string NotesClose(OutputKind kind);
};

const char *NoteKindName(uint32_t noteKind);  // "footnotes", "endnotes", "comments", "references"

}  // namespace sectex::host

#endif
