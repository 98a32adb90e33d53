#include "converters/tag/tag_converter.h"

#include "converters/common/notes.h"
#include "converters/common/text.h"

namespace sectex::conv {
namespace {

void Attribute(std::string &out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendText(out, value, Escape::kMarkup);
  out += '"';
}

const char *AlignName(uint8_t align) {
  switch (align) {
    case SX_ALIGN_CENTER: return "center";
    case SX_ALIGN_RIGHT: return "right";
    case SX_ALIGN_JUSTIFY: return "justify";
    default: return nullptr;
  }
}

}  // namespace

void TagConverter::Text(std::string_view text) { AppendText(body(), text, Escape::kMarkup); }

void TagConverter::OpenInline(const Inline &element) {
  std::string &out = body();
  if (element.link) {
    const Link *current = link();
    out += "<link";
    if (current->address.kind == Address::Kind::kInternal)
      Attribute(out, "target", current->target_id);
    else
      Attribute(out, "href", current->address.href);
    out += '>';
    return;
  }
  out += "<span";
  static constexpr std::pair<uint32_t, const char *> kNames[] = {
      {ATTR_BOLD, "bold"},     {ATTR_ITALIC, "italic"},           {ATTR_UNDERLINE, "underline"},
      {ATTR_STRIKE, "strike"}, {ATTR_SUPERSCRIPT, "superscript"}, {ATTR_SUBSCRIPT, "subscript"}};
  for (const auto &[bit, name] : kNames)
    if (element.attributes & bit) Attribute(out, name, "true");
  out += '>';
}

void TagConverter::CloseInline(const Inline &element) { body() += element.link ? "</link>" : "</span>"; }

void TagConverter::LineBreak() { body() += "<br/>"; }

void TagConverter::Tab() { body() += "<tab/>"; }

void TagConverter::NoteReference(NoteKind kind, int32_t id, bool) {
  body() += "<note-ref";
  Attribute(body(), "kind", NoteKindName(kind));
  Attribute(body(), "id", std::to_string(id));
  body() += "/>";
}

void TagConverter::Target(const std::string &id) {
  body() += "<target";
  Attribute(body(), "id", id);
  body() += "/>";
}

void TagConverter::Image(const ImageToken &image, const PlacedImage &placed) {
  std::string &out = body();
  out += "<image";
  size_t slash = image.name.find_last_of("/\\");
  Attribute(out, "name", slash == std::string::npos ? image.name : image.name.substr(slash + 1));
  if (!placed.reference.empty()) Attribute(out, "src", placed.reference);
  if (placed.width > 0) Attribute(out, "width", std::to_string(placed.width));
  if (placed.height > 0) Attribute(out, "height", std::to_string(placed.height));
  if (!image.alt.empty()) Attribute(out, "alt", image.alt);
  out += "/>";
}

void TagConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  std::string &o = out();
  const char *tag = paragraph.level ? "heading" : "paragraph";
  if (first && !paragraph.item) {
    o += '<';
    o += tag;
    if (paragraph.level) Attribute(o, "level", std::to_string(paragraph.level));
    if (!paragraph.style.empty()) Attribute(o, "style", paragraph.style);
    if (const char *align = AlignName(paragraph.align)) Attribute(o, "align", align);
    if (!paragraph.label.empty()) Attribute(o, "label", paragraph.label);
    o += '>';
  }
  o += body();
  if (last) o += paragraph.item ? std::string("\n") : "</" + std::string(tag) + ">\n";
}

void TagConverter::OpenList(const List &list) {
  out() += "<list";
  Attribute(out(), "kind", list.kind == LIST_ORDERED ? "ordered" : "bullet");
  if (list.kind == LIST_ORDERED && list.start != 1) Attribute(out(), "start", std::to_string(list.start));
  out() += ">\n";
}

void TagConverter::CloseList(const List &) { out() += "</list>\n"; }

void TagConverter::OpenItem(const ListItem &item) {
  out() += "<item";
  if (!item.label.empty()) Attribute(out(), "label", item.label);
  out() += '>';
}

void TagConverter::CloseItem() { out() += "</item>\n"; }

void TagConverter::Break(uint8_t kind) { out() += kind == BREAK_PAGE ? "<break kind=\"page\"/>\n" : "<rule/>\n"; }

void TagConverter::OpenTable(uint32_t columns) {
  out() += "<table";
  if (columns) Attribute(out(), "columns", std::to_string(columns));
  out() += ">\n";
}

void TagConverter::CloseTable() { out() += "</table>\n"; }

void TagConverter::OpenRow() { out() += "<row>\n"; }

void TagConverter::CloseRow() { out() += "</row>\n"; }

void TagConverter::OpenCell(uint32_t span) {
  out() += "<cell";
  if (span > 1) Attribute(out(), "span", std::to_string(span));
  out() += ">\n";
}

void TagConverter::CloseCell() { out() += "</cell>\n"; }

void TagConverter::OpenNote(const Note &note) {
  out() += "<note";
  Attribute(out(), "kind", NoteKindName(note.kind));
  if (note.id) Attribute(out(), "id", std::to_string(*note.id));
  if (note.continued) Attribute(out(), "continued", "true");
  out() += ">\n";
}

void TagConverter::CloseNote(const Note &) { out() += "</note>\n"; }

}  // namespace sectex::conv
