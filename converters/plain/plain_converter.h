// plainemit: plain text, wrapped at 78 columns.
#ifndef SECTEX_CONVERTERS_PLAIN_PLAIN_CONVERTER_H
#define SECTEX_CONVERTERS_PLAIN_PLAIN_CONVERTER_H

#include <string>
#include <vector>

#include "converters/common/converter.h"

namespace sectex::conv {

class PlainConverter : public Converter {
 public:
  PlainConverter(ExportJob *job, SxConverterRequestFn request, const sx_word *services,
                 const sx_word *options)
      : Converter(job, request, services, options) {
    SetTextEscape(Escape::kNone);
  }

 protected:
  void Text(std::string_view text) override;
  void OpenInline(const Inline &element) override;
  void CloseInline(const Inline &element) override;
  void LineBreak() override;
  void Tab() override;
  void NoteReference(NoteKind kind, int32_t id, bool first) override;
  void Target(const std::string &id) override;
  void Image(const ImageToken &image, const PlacedImage &placed) override;
  void EmitParagraph(const Paragraph &paragraph, bool first, bool last) override;
  void OpenList(const List &list) override;
  void CloseList(const List &list) override;
  void OpenItem(const ListItem &item) override;
  void CloseItem() override;
  void Break(uint8_t kind) override;
  void OpenTable(const TableStart &table) override;
  void CloseTable() override;
  void OpenRow(bool header) override;
  void CloseRow() override;
  void OpenCell(const CellStart &cell) override;
  void CloseCell() override;
  void CoveredCell(uint32_t span) override;
  void Ruby(RubyPart part) override;
  void CommentBy(std::string_view author, std::string_view date) override;
  void OpenNote(const Note &note) override;
  void CloseNote(const Note &note) override;
  void LinkEnded(const Link &link, std::string_view text) override;
  void RunStarted(bool continuesNotes) override;
  // Every block ends with a blank line, so that blocks stay apart across
  // runs too; the items of a list end with theirs when the list ends.

 private:
  struct Cell {
    uint32_t span = 1;
    std::vector<std::string> paragraphs;
    std::vector<bool> preformatted;  // lines of a nested table: never rewrapped
  };
  using Row = std::vector<Cell>;
  struct Table {
    std::vector<Row> rows;
    size_t bytes = 0;
  };

  Cell *CurrentCell();
  void WriteLines(const std::vector<std::string> &lines);
  std::vector<std::string> RenderTable(const Table &table) const;
  void FlushTable(Table &table);

  std::vector<Table> tables_;
  int listDepth_ = 0;
  std::string notePrefix_;  // "[3] " before the first paragraph of a note
};

}  // namespace sectex::conv

#endif
