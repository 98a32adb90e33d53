#include "converters/tag/tag_converter.h"

#include "converters/common/notes.h"
#include "converters/common/text.h"

namespace sectex::conv {
namespace {

// An attribute whose value is the reader's UTF-8 text or our own ASCII.
void Attribute(const Encoding &encoding, std::string &out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  encoding.Utf8(out, value, Escape::kMarkup);
  out += '"';
}

const char *AlignName(uint8_t align) {
  switch (align) {
    case SX_ALIGN_CENTER:
      return "center";
    case SX_ALIGN_RIGHT:
      return "right";
    case SX_ALIGN_JUSTIFY:
      return "justify";
    default:
      return nullptr;
  }
}

}  // namespace

void TagConverter::Text(std::string_view text) { body() += text; }

void TagConverter::OpenInline(const Inline &element) {
  std::string &out = body();
  if (element.link) {
    const Link *current = link();
    out += "<link";
    if (current->address.kind == Address::Kind::kInternal)
      Attribute(encoding(), out, "target", current->targetId);
    else
      Attribute(encoding(), out, "href", current->address.href);
    out += '>';
    return;
  }
  out += "<span";
  static constexpr std::pair<uint32_t, const char *> kNames[] = {
      {ATTR_BOLD, "bold"},     {ATTR_ITALIC, "italic"},           {ATTR_UNDERLINE, "underline"},
      {ATTR_STRIKE, "strike"}, {ATTR_SUPERSCRIPT, "superscript"}, {ATTR_SUBSCRIPT, "subscript"}};
  for (const auto &[bit, name] : kNames)
    if (element.attributes & bit) Attribute(encoding(), out, name, "true");
  out += '>';
}

void TagConverter::CloseInline(const Inline &element) { body() += element.link ? "</link>" : "</span>"; }

void TagConverter::LineBreak() { body() += "<br/>"; }

void TagConverter::Tab() { body() += "<tab/>"; }

void TagConverter::NoteReference(NoteKind kind, int32_t id, bool) {
  body() += "<note-ref";
  Attribute(encoding(), body(), "kind", NoteKindName(kind));
  Attribute(encoding(), body(), "id", std::to_string(id));
  body() += "/>";
}

void TagConverter::Target(const std::string &id) {
  body() += "<target";
  Attribute(encoding(), body(), "id", id);
  body() += "/>";
}

void TagConverter::Image(const ImageToken &image, const PlacedImage &placed) {
  std::string &out = body();
  out += "<image";
  size_t slash = image.name.find_last_of("/\\");
  Attribute(encoding(), out, "name", slash == std::string::npos ? image.name : image.name.substr(slash + 1));
  if (!placed.reference.empty()) Attribute(encoding(), out, "src", placed.reference);
  if (placed.width > 0) Attribute(encoding(), out, "width", std::to_string(placed.width));
  if (placed.height > 0) Attribute(encoding(), out, "height", std::to_string(placed.height));
  if (!image.alt.empty()) Attribute(encoding(), out, "alt", image.alt);
  out += "/>";
}

void TagConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  std::string &o = out();
  const char *tag = paragraph.level ? "heading" : "paragraph";
  if (first && !paragraph.item) {
    o += '<';
    o += tag;
    if (paragraph.level) Attribute(encoding(), o, "level", std::to_string(paragraph.level));
    if (!paragraph.style.empty()) Attribute(encoding(), o, "style", paragraph.style);
    if (const char *align = AlignName(paragraph.align)) Attribute(encoding(), o, "align", align);
    if (!paragraph.label.empty()) Attribute(encoding(), o, "label", paragraph.label);
    o += '>';
  }
  o += body();
  if (last) o += paragraph.item ? std::string("\n") : std::string("</") + tag + ">\n";
}

void TagConverter::OpenList(const List &list) {
  out() += "<list";
  Attribute(encoding(), out(), "kind", list.kind == LIST_ORDERED ? "ordered" : "bullet");
  if (list.kind == LIST_ORDERED && list.start != 1)
    Attribute(encoding(), out(), "start", std::to_string(list.start));
  out() += ">\n";
}

void TagConverter::CloseList(const List &) { out() += "</list>\n"; }

void TagConverter::OpenItem(const ListItem &item) {
  out() += "<item";
  if (!item.label.empty()) Attribute(encoding(), out(), "label", item.label);
  out() += '>';
}

void TagConverter::CloseItem() { out() += "</item>\n"; }

void TagConverter::Break(uint8_t kind) {
  out() += kind == BREAK_PAGE ? "<break kind=\"page\"/>\n" : "<rule/>\n";
}

void TagConverter::OpenTable(uint32_t columns) {
  out() += "<table";
  if (columns) Attribute(encoding(), out(), "columns", std::to_string(columns));
  out() += ">\n";
}

void TagConverter::CloseTable() { out() += "</table>\n"; }

void TagConverter::OpenRow() { out() += "<row>\n"; }

void TagConverter::CloseRow() { out() += "</row>\n"; }

void TagConverter::OpenCell(uint32_t span) {
  out() += "<cell";
  if (span > 1) Attribute(encoding(), out(), "span", std::to_string(span));
  out() += ">\n";
}

void TagConverter::CloseCell() { out() += "</cell>\n"; }

void TagConverter::OpenNote(const Note &note) {
  out() += "<note";
  Attribute(encoding(), out(), "kind", NoteKindName(note.kind));
  if (note.id) Attribute(encoding(), out(), "id", std::to_string(*note.id));
  if (note.continued) Attribute(encoding(), out(), "continued", "true");
  out() += ">\n";
}

void TagConverter::CloseNote(const Note &) { out() += "</note>\n"; }

}  // namespace sectex::conv
