// Writes laid-out paragraphs as tokens: the paragraph style, the list item,
// link targets, the outline select of a heading, and the text in runs with
// the font changes and bold and italic marks that heading detection reads.
#ifndef SECTEX_PDF_PARAGRAPH_WRITER_H
#define SECTEX_PDF_PARAGRAPH_WRITER_H

#include <cstdint>

#include "readers/common/name_table.h"
#include "readers/common/token_queue.h"
#include "readers/pdf/layout.h"
#include "readers/pdf/tagged_tables.h"

namespace pdf {

class ParagraphWriter {
 public:
  ParagraphWriter(kit::TokenQueue &queue, kit::NameTable &names) : queue_(queue), names_(names) {}
  void SetStyle(int32_t style) { style_ = style; }
  void SetTables(const TaggedTables *tables) { tables_ = tables; }
  // The paragraph, after the tables that stand before it.
  void Write(const Paragraph &paragraph);
  void WriteTable(int32_t table);
  // An empty paragraph: where a page without text stands.
  void WriteEmpty();

 private:
  void Text(const std::string &text);
  uint32_t ListId(const Paragraph &paragraph);

  kit::TokenQueue &queue_;
  kit::NameTable &names_;
  const TaggedTables *tables_ = nullptr;
  int32_t style_ = 0;
  uint32_t lists_ = 0;
  bool inList_ = false;
};

}  // namespace pdf

#endif
