/*
 * Maps output kinds to their names, file extensions and module kinds, and supplies the text that
 * goes around rendered content. A file's text comes in nested pairs: Open and Close surround the
 * whole, and NotesOpen and NotesClose surround a block of notes inside it. Both calls of a pair
 * need the same kind, since the closing text ends exactly the elements that the opening text
 * began. The functions hold no state, so that order is up to the caller.
 */
#include "host/output_kind.h"

#include "host/escape.h"
#include "sectex/export.h"

namespace sectex::host {

// The match is exact, so "HTML" is not found. The names that OutputKindName returns are accepted
// here, but "txt" and "markdown" come back as "text" and "md".
std::optional<OutputKind> OutputKindByName(std::string_view name) {
  if (name == "text" || name == "txt") return OutputKind::kText;
  if (name == "html") return OutputKind::kHtml;
  if (name == "xml") return OutputKind::kXml;
  if (name == "md" || name == "markdown") return OutputKind::kMarkdown;
  if (name == "json") return OutputKind::kJson;
  return std::nullopt;
}

const char *OutputKindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::kText:
      return "text";
    case OutputKind::kHtml:
      return "html";
    case OutputKind::kXml:
      return "xml";
    case OutputKind::kMarkdown:
      return "md";
    case OutputKind::kJson:
      return "json";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so compilers can
  // warn when a new kind is not handled.
  return "";
}

const char *FileExtension(OutputKind kind) {
  switch (kind) {
    case OutputKind::kText:
      return ".txt";
    case OutputKind::kHtml:
      return ".html";
    case OutputKind::kXml:
      return ".xml";
    case OutputKind::kMarkdown:
      return ".md";
    case OutputKind::kJson:
      // The extension differs from the kind's name "json", so neither can be derived from the
      // other.
      return ".jsonl";
  }
  return "";
}

int32_t JobOutputKind(OutputKind kind) { return kind == OutputKind::kXml ? SX_OUTPUT_XML : SX_OUTPUT_HTML; }

// Expects a single bit: a combination such as 3 matches no case and gives the general "notes".
const char *NoteKindName(uint32_t noteKind) {
  switch (noteKind) {
    case kFootnotes:
      return "footnotes";
    case kEndnotes:
      return "endnotes";
    case kComments:
      return "comments";
    case kReferences:
      return "references";
  }
  return "notes";
}

// A small default look: readable line length, table cells ruled as the
// document rules them (a borderless table keeps only the lines its cells
// draw), images that fit the page, equations in a font with the glyphs that
// stretch brackets and roots.
constexpr const char *kPageStyle =
    "body{max-width:48em;margin:1em auto;padding:0 1em;line-height:1.45}"
    "table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;padding:.2em "
    ".5em;vertical-align:top}th{text-align:left}"
    "table.borderless>*>tr>:not(.bordered){border:none}"
    "td p,th p{margin:.2em 0}img{max-width:100%;height:auto}"
    ".notes{border-top:1px solid #bbb;margin-top:2em;font-size:.9em}"
    "math{font-family:\"Cambria Math\",\"STIX Two Math\",\"Latin Modern Math\",\"DejaVu Math TeX "
    "Gyre\",math}";

std::string FileWrapper::Open(OutputKind kind, std::string_view title, std::string_view charsetLabel,
                              int level, std::string_view language) {
  const std::string escaped = EscapeMarkup(title);
  // Holds the equals sign and quoted value but not the attribute's name, which differs between
  // HTML and XML. An empty string leaves the attribute out altogether.
  const std::string lang = language.empty() ? "" : "=\"" + EscapeMarkup(language) + "\"";
  switch (kind) {
    case OutputKind::kText:
    case OutputKind::kMarkdown:
    case OutputKind::kJson:
      return {};
    case OutputKind::kHtml:
      return "<!DOCTYPE html>\n<html" + (lang.empty() ? "" : " lang" + lang) + ">\n<head>\n<meta charset=\"" +
             std::string(charsetLabel) +
             "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
             escaped + "</title>\n<style>" + kPageStyle + "</style>\n</head>\n<body>\n";
    // An XML declaration must be the very first thing in a file, so nothing may be written before
    // this text. The level appears only in this kind.
    case OutputKind::kXml:
      return "<?xml version=\"1.0\" encoding=\"" + std::string(charsetLabel) + "\"?>\n<section" +
             (lang.empty() ? "" : " xml:lang" + lang) + " title=\"" + escaped + "\" level=\"" +
             std::to_string(level) + "\">\n";
  }
  return {};
}

std::string FileWrapper::Close(OutputKind kind) {
  switch (kind) {
    case OutputKind::kText:
    case OutputKind::kMarkdown:
    case OutputKind::kJson:
      return {};
    case OutputKind::kHtml:
      return "\n</body>\n</html>\n";
    case OutputKind::kXml:
      return "\n</section>\n";
  }
  return {};
}

// The HTML text leaves an ordered list open, so what is written before NotesClose lands inside
// that list.
std::string FileWrapper::NotesOpen(OutputKind kind, uint32_t noteKind) {
  switch (kind) {
    case OutputKind::kText:
    case OutputKind::kMarkdown:
      return "\n\n";
    case OutputKind::kJson:
      return {};
    case OutputKind::kHtml:
      // The std::string makes the plus signs join text; two plain literals or pointers cannot be
      // added.
      return std::string("\n<section class=\"notes\" data-kind=\"") + NoteKindName(noteKind) + "\">\n<ol>\n";
    case OutputKind::kXml:
      return std::string("\n<notes kind=\"") + NoteKindName(noteKind) + "\">\n";
  }
  return {};
}

// The list is closed before the section around it, and the body stays open for Close.
std::string FileWrapper::NotesClose(OutputKind kind) {
  switch (kind) {
    case OutputKind::kText:
    case OutputKind::kMarkdown:
      return "\n";
    case OutputKind::kJson:
      return {};
    case OutputKind::kHtml:
      return "\n</ol>\n</section>\n";
    case OutputKind::kXml:
      return "\n</notes>\n";
  }
  return {};
}

}  // namespace sectex::host
