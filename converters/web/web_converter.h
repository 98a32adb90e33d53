// webemit: HTML5 fragments.
#ifndef SECTEX_CONVERTERS_WEB_WEB_CONVERTER_H
#define SECTEX_CONVERTERS_WEB_WEB_CONVERTER_H

#include <string>
#include <vector>

#include "converters/common/converter.h"

namespace sectex::conv {

class WebConverter : public Converter {
 public:
  WebConverter(ExportJob *job, SxConverterRequestFn request, const sx_word *services, const sx_word *options)
      : Converter(job, request, services, options) {
    SetMathStyle(MathStyle::kHtml);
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
  void Ruby(RubyPart part) override;
  void CommentBy(std::string_view author, std::string_view date) override;
  void OpenNote(const Note &note) override;
  void CloseNote(const Note &note) override;
  void RunStarted(bool continuesNotes) override;

 private:
  // out() for a block: first the end tag held back, if any.
  std::string &Block();
  struct Table {
    bool head = false, body = false;  // <thead>, <tbody> open
    const char *cell = "td";          // the open cell's element
  };
  std::string heldEnd_;        // the end tag of a note's last paragraph so far
  std::vector<Table> tables_;  // tables open in the current run
};

}  // namespace sectex::conv

#endif
