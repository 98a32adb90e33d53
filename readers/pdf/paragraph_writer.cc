/*
 * Turns laid-out paragraphs into tokens on a queue. Write puts out a paragraph's tables first,
 * then its style, level, list and anchor tokens, then its spans, and closes with the paragraph
 * end. The list state is shared by the methods, so consecutive list items get one list number
 * until a plain paragraph, an empty one or a written table breaks the run.
 */
#include "readers/pdf/paragraph_writer.h"

#include <cmath>

#include "readers/common/limits.h"
#include "sectex/tokens.h"

namespace pdf {
namespace {

// A run's text is cut into pieces that fit any chunk.
constexpr size_t kRunBytes = 2048;

}  // namespace

void ParagraphWriter::Text(const std::string &text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view piece = kit::Utf8Prefix(rest, kRunBytes);
    // An empty prefix would keep the loop from advancing, so a single byte is passed on instead.
    if (piece.empty()) piece = rest.substr(0, 1);
    queue_.TextRun(piece);
    rest.remove_prefix(piece.size());
  }
}

uint32_t ParagraphWriter::ListId(const Paragraph &paragraph) {
  if (!paragraph.listItem) {
    inList_ = false;
    return 0;
  }
  // The number rises only at the first item of a run; 0 is returned for paragraphs outside lists.
  if (!inList_) ++lists_;
  inList_ = true;
  return lists_;
}

void ParagraphWriter::WriteTable(int32_t table) {
  if (!tables_) return;
  inList_ = false;
  tables_->Write(table, queue_, style_);
}

void ParagraphWriter::Write(const Paragraph &paragraph) {
  // Tables come before ListId is asked, so an item that follows its table opens a new list.
  for (const int32_t table : paragraph.tables) WriteTable(table);
  if (style_ > 0) queue_.Style(STYLE_PARAGRAPH, style_);
  if (paragraph.heading) queue_.OutlineLevel(paragraph.heading);
  const uint32_t list = ListId(paragraph);
  if (paragraph.listItem) {
    const ListMarker &marker = paragraph.marker;
    queue_.ListItem(paragraph.level, marker.kind, list, marker.label, marker.format, marker.number);
  }
  for (const std::string &target : paragraph.targets) {
    queue_.LinkTarget(static_cast<uint32_t>(names_.IdOf("#" + target)), target);
  }
  if (paragraph.entry) queue_.OutlineSelect(paragraph.entry);
  // Each paragraph starts from plain text with no font, so the first span with text states its
  // own.
  bool bold = false, italic = false;
  uint32_t font = 0;
  int32_t halfPoints = 0;
  int32_t link = -1;
  for (const Span &span : paragraph.spans) {
    if (span.text.empty()) continue;
    if (span.link != link) {
      // The open link is closed before the next one starts; links never nest.
      if (link >= 0) queue_.LinkEnd();
      if (span.link >= 0) queue_.LinkStart(span.link);
      link = span.link;
    }
    const auto size = static_cast<int32_t>(std::lround(span.size * 2));
    if (span.font != font || size != halfPoints) {
      queue_.FontChange(span.font, -size);
      font = span.font;
      halfPoints = size;
    }
    if (span.bold != bold) queue_.CharAttribute(span.bold ? ATTR_ON + 1 : 1);
    if (span.italic != italic) queue_.CharAttribute(span.italic ? ATTR_ON + 2 : 2);
    bold = span.bold;
    italic = span.italic;
    Text(span.text);
  }
  if (link >= 0) queue_.LinkEnd();
  // Switched off here because the next paragraph assumes both are off.
  if (bold) queue_.CharAttribute(1);
  if (italic) queue_.CharAttribute(2);
  queue_.ParagraphEnd();
}

void ParagraphWriter::WriteEmpty() {
  inList_ = false;
  if (style_ > 0) queue_.Style(STYLE_PARAGRAPH, style_);
  queue_.ParagraphEnd();
}

}  // namespace pdf
