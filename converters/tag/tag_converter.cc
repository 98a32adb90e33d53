/*
 * Writes the document as nested elements, with properties as attributes that are mostly left out
 * when they hold their default. Inline calls append to body(), block calls to out(), and
 * EmitParagraph joins the two by copying body() into out() between a paragraph's tags. Opening and
 * closing calls keep no record of each other here, so the caller must pair and nest them and pass
 * CloseInline the same element as OpenInline. Values that come from the document go through
 * Attribute, which escapes them so that a quote cannot end the value early.
 */
#include "converters/tag/tag_converter.h"

#include <iterator>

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

// Null stands for the remaining alignments, and EmitParagraph then writes no align attribute.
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

// A link is an element by itself, so its attributes are not looked at. Otherwise up to three
// elements open, with the tracked change outermost: inserted and bold text gives ins around a span
// with bold set to true.
void TagConverter::OpenInline(const Inline &element) {
  std::string &out = body();
  if (element.link) {
    const Link *current = link();
    out += "<link";
    if (current->address.kind == Address::Kind::kInternal) {
      Attribute(encoding(), out, "target", current->targetId);
      // The file is named only when there is one; without it the target has no file to go with it.
      if (!current->targetFile.empty()) Attribute(encoding(), out, "file", current->targetFile);
    } else
      Attribute(encoding(), out, "href", current->address.href);
    out += '>';
    return;
  }
  // A tracked change is an element of its own around the span.
  if (element.attributes & kAttrInserted) out += "<ins>";
  if (element.attributes & kAttrDeleted) out += "<del>";
  // Text that is merely inserted or deleted needs no span. CloseInline tests the same mask, and
  // the two must stay alike or the tags no longer match.
  if (!(element.attributes & ~(kAttrInserted | kAttrDeleted))) return;
  out += "<span";
  static constexpr std::pair<uint32_t, const char *> kNames[] = {{ATTR_BOLD, "bold"},
                                                                 {ATTR_ITALIC, "italic"},
                                                                 {ATTR_UNDERLINE, "underline"},
                                                                 {ATTR_STRIKE, "strike"},
                                                                 {ATTR_SUPERSCRIPT, "superscript"},
                                                                 {ATTR_SUBSCRIPT, "subscript"},
                                                                 {ATTR_SMALL_CAPS, "smallcaps"},
                                                                 {ATTR_RTL, "rtl"}};
  for (const auto &[bit, name] : kNames)
    if (element.attributes & bit) Attribute(encoding(), out, name, "true");
  out += '>';
}

// Closes in the reverse of the opening order: span, del, ins.
void TagConverter::CloseInline(const Inline &element) {
  std::string &out = body();
  if (element.link) {
    out += "</link>";
    return;
  }
  if (element.attributes & ~(kAttrInserted | kAttrDeleted)) out += "</span>";
  if (element.attributes & kAttrDeleted) out += "</del>";
  if (element.attributes & kAttrInserted) out += "</ins>";
}

void TagConverter::LineBreak() { body() += "<br/>"; }

void TagConverter::Tab() { body() += "<tab/>"; }

// Kind, id and label are written the same way as in OpenNote, so that a reference can be matched
// with its note. Whether it is the first reference makes no difference here.
void TagConverter::NoteReference(NoteKind kind, int32_t id, bool) {
  body() += "<note-ref";
  Attribute(encoding(), body(), "kind", NoteKindName(kind));
  Attribute(encoding(), body(), "id", std::to_string(id));
  Attribute(encoding(), body(), "label", LabelOf(kind, id));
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
  // Only the part after the last slash or backslash is kept, so folders do not show up in the
  // output.
  Attribute(encoding(), out, "name", slash == std::string::npos ? image.name : image.name.substr(slash + 1));
  if (!placed.reference.empty()) Attribute(encoding(), out, "src", placed.reference);
  // Sizes are written unconverted, in twips, and a size of zero or less counts as unknown.
  if (placed.width > 0) Attribute(encoding(), out, "width", std::to_string(placed.width));
  if (placed.height > 0) Attribute(encoding(), out, "height", std::to_string(placed.height));
  if (!image.alt.empty()) Attribute(encoding(), out, "alt", image.alt);
  out += "/>";
}

// The opening tag is written with the first part and the closing tag with the last, so the parts
// between add bare content. A paragraph that is a list item gets no tags, because OpenItem and
// CloseItem already wrap it; it just ends its line.
void TagConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  std::string &o = out();
  const char *tag = paragraph.level ? "heading" : "paragraph";
  if (first && !paragraph.item) {
    o += '<';
    o += tag;
    if (paragraph.level) Attribute(encoding(), o, "level", std::to_string(paragraph.level));
    if (!paragraph.id.empty()) Attribute(encoding(), o, "id", paragraph.id);
    if (!paragraph.style.empty()) Attribute(encoding(), o, "style", paragraph.style);
    if (const char *align = AlignName(paragraph.align)) Attribute(encoding(), o, "align", align);
    if (paragraph.rightToLeft) Attribute(encoding(), o, "dir", "rtl");
    if (!paragraph.label.empty()) Attribute(encoding(), o, "label", paragraph.label);
    o += '>';
  }
  o += body();
  if (last) o += paragraph.item ? std::string("\n") : std::string("</") + tag + ">\n";
}

void TagConverter::OpenList(const List &list) {
  out() += "<list";
  Attribute(encoding(), out(), "kind", list.kind == LIST_ORDERED ? "ordered" : "bullet");
  // Indexed by the format's number, so the order must follow the LIST_FORMAT constants: 3 gives
  // "upperLetter". Entry 0 and numbers past the end write no format at all.
  static constexpr const char *kFormats[] = {nullptr,      "decimal",    "lowerLetter", "upperLetter",
                                             "lowerRoman", "upperRoman", "bullet",      "none"};
  if (list.format < std::size(kFormats) && kFormats[list.format])
    Attribute(encoding(), out(), "format", kFormats[list.format]);
  // A list that starts at 1 is the normal case and goes unmentioned; a bullet list has no start.
  if (list.kind == LIST_ORDERED && list.start != 1)
    Attribute(encoding(), out(), "start", std::to_string(list.start));
  out() += ">\n";
}

void TagConverter::CloseList(const List &) { out() += "</list>\n"; }

void TagConverter::OpenItem(const ListItem &item) {
  out() += "<item";
  if (!item.label.empty()) Attribute(encoding(), out(), "label", item.label);
  // No line end here, since a blank would become part of the item's text; EmitParagraph appends
  // directly.
  out() += '>';
}

void TagConverter::CloseItem() { out() += "</item>\n"; }

void TagConverter::Break(uint8_t kind) {
  out() += kind == BREAK_PAGE ? "<break kind=\"page\"/>\n" : "<rule/>\n";
}

void TagConverter::OpenTable(const TableStart &table) {
  out() += "<table";
  // A column count of 0 is left out. Borders are mentioned only when the table has none, while
  // OpenCell mentions them only when the cell has some.
  if (table.columns) Attribute(encoding(), out(), "columns", std::to_string(table.columns));
  if (!table.bordered) Attribute(encoding(), out(), "borders", "false");
  out() += ">\n";
}

void TagConverter::CloseTable() { out() += "</table>\n"; }

void TagConverter::OpenRow(bool header) { out() += header ? "<row header=\"true\">\n" : "<row>\n"; }

void TagConverter::CloseRow() { out() += "</row>\n"; }

void TagConverter::OpenCell(const CellStart &cell) {
  out() += "<cell";
  // A span or row count of 1 is the default and is left out.
  if (cell.span > 1) Attribute(encoding(), out(), "span", std::to_string(cell.span));
  if (cell.rows > 1) Attribute(encoding(), out(), "rows", std::to_string(cell.rows));
  if (cell.bordered) Attribute(encoding(), out(), "borders", "true");
  out() += ">\n";
}

void TagConverter::Ruby(RubyPart part) {
  // Takes three calls in turn: the base opens ruby, the text opens rt inside it, and the last call
  // closes both.
  body() += part == RubyPart::kBase ? "<ruby>" : part == RubyPart::kText ? "<rt>" : "</rt></ruby>";
}

// The element is written even when author and date are both empty, so a comment keeps its place
// for them.
void TagConverter::CommentBy(std::string_view author, std::string_view date) {
  body() += "<author";
  if (!author.empty()) Attribute(encoding(), body(), "name", author);
  if (!date.empty()) Attribute(encoding(), body(), "date", date);
  body() += "/>";
}

void TagConverter::CloseCell() { out() += "</cell>\n"; }

void TagConverter::OpenNote(const Note &note) {
  out() += "<note";
  Attribute(encoding(), out(), "kind", NoteKindName(note.kind));
  // A note without an id has no label either, because the label is worked out from the id. A
  // continued note repeats both and is marked, so that its pieces can be joined.
  if (note.id) Attribute(encoding(), out(), "id", std::to_string(*note.id));
  if (note.id) Attribute(encoding(), out(), "label", LabelOf(note.kind, *note.id));
  if (note.continued) Attribute(encoding(), out(), "continued", "true");
  out() += ">\n";
}

void TagConverter::CloseNote(const Note &) { out() += "</note>\n"; }

}  // namespace sectex::conv
