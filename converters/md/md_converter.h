// mdemit: CommonMark with the GitHub extensions (pipe tables, strike-through,
// footnotes). Document text is escaped so that it never turns into markup.
#ifndef SECTEX_CONVERTERS_MD_MD_CONVERTER_H
#define SECTEX_CONVERTERS_MD_MD_CONVERTER_H

#include <string>
#include <vector>

#include "converters/common/converter.h"
#include "sectex/options.h"

namespace sectex::conv {

class MdConverter : public Converter {
 public:
  MdConverter(ExportJob *job, SxConverterRequestFn request, const sx_word *services, const sx_word *options)
      : Converter(job, request, services, options),
        chunkEvents_(options && options[SX_OPT_CHUNK_EVENTS] != 0) {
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
  void CoveredCell(uint32_t span) override;
  void CloseCell() override;
  void Ruby(RubyPart part) override;
  void CommentBy(std::string_view author, std::string_view date) override;
  void OpenNote(const Note &note) override;
  void CloseNote(const Note &note) override;
  void RunStarted(bool continuesNotes) override;
  void LinkEnded(const Link &link, std::string_view text) override;
  void LinearMath(bool start, bool display) override;

 private:
  struct ListLevel {
    bool ordered = false;
    int next = 1;        // the number of the next ordered item
    std::string indent;  // the indent of the items' continuation lines
    std::string marker;  // "- " or "3. ", until the item's first paragraph takes it
  };
  struct Cell {
    std::string text;  // inline Markdown, paragraphs joined by <br>
    std::string raw;   // its plain text
    uint32_t span = 1;
  };
  using Row = std::vector<Cell>;
  struct Table {
    std::vector<Row> rows;
  };

  // An open element: where its opening delimiter stands in body(), and
  // what closes it.
  struct Mark {
    size_t at;
    std::string opener, closer;
  };
  static constexpr size_t kFlushed = std::string::npos;  // its paragraph part was written

  bool InTable() const { return !tables_.empty(); }
  // Chunk events: a block's plain text and Markdown once its last part is
  // written, and the links, images and notes as they come.
  void CollectBlock(int kind, const std::string &raw, size_t written, bool last);
  void Report(int kind, std::string_view text, std::string_view value = {}, int32_t width = 0,
              int32_t height = 0, int32_t noteKind = 0) const;
  void InsertBeforeOpeners(std::string_view text);
  Cell *CurrentCell();
  // The indent of lines inside the open note and list items; outer: without
  // the innermost list's own indent.
  std::string Indent(bool outer = false) const;
  // Writes text as lines: the first after firstPrefix, the others indented.
  void WriteLines(const std::string &firstPrefix, std::string_view text, const std::string &indent);
  void WriteCode(std::string_view text);
  static std::vector<std::string> PipeRows(const Table &table);
  static std::string HtmlTable(const Table &table);

  std::string raw_;          // the paragraph's document text without escapes, for code
  size_t openersStart_ = 0;  // where the run of just-written emphasis openers begins
  size_t openersEnd_ = std::string::npos;
  std::vector<Mark> marks_;  // the inline elements open in the paragraph
  std::vector<ListLevel> lists_;
  std::vector<Table> tables_;
  const bool chunkEvents_;
  std::string mathDelimiter_;              // "$" or "$$" while an equation is open
  std::string blockText_, blockMarkdown_;  // the parts of a long paragraph so far
  std::string notePrefix_;                 // "[^fn-3]: " before the first paragraph of a note
  bool inNote_ = false;
};

}  // namespace sectex::conv

#endif
