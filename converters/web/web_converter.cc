#include "converters/web/web_converter.h"

#include "converters/common/identifiers.h"
#include "converters/common/notes.h"
#include "converters/common/text.h"

namespace sectex::conv {
namespace {

const char *AttributeTag(uint32_t attribute) {
  switch (attribute) {
    case ATTR_BOLD:
      return "b";
    case ATTR_ITALIC:
      return "i";
    case ATTR_UNDERLINE:
      return "u";
    case ATTR_STRIKE:
      return "s";
    case ATTR_SUPERSCRIPT:
      return "sup";
    default:
      return "sub";
  }
}

// An attribute whose value is the reader's UTF-8 text or our own ASCII.
void Attribute(const Encoding &encoding, std::string &out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  encoding.Utf8(out, value, Escape::kMarkup);
  out += '"';
}

// The classes of a body paragraph: its style (unless the default one) and
// its alignment.
std::string ParagraphClasses(const Paragraph &paragraph) {
  std::string classes;
  std::string lower = LowerAscii(paragraph.style);
  if (!paragraph.style.empty() && lower != "normal" && lower != "standard")
    classes = SanitizeName(paragraph.style);
  const char *align = paragraph.align == SX_ALIGN_CENTER    ? "align-center"
                      : paragraph.align == SX_ALIGN_RIGHT   ? "align-right"
                      : paragraph.align == SX_ALIGN_JUSTIFY ? "align-justify"
                                                            : nullptr;
  if (align) classes += std::string(classes.empty() ? "" : " ") + align;
  return classes;
}

}  // namespace

void WebConverter::Text(std::string_view text) { body() += text; }

void WebConverter::OpenInline(const Inline &element) {
  if (!element.link) {
    body() += std::string("<") + AttributeTag(element.attributes) + '>';
    return;
  }
  const Link *current = link();
  body() += "<a";
  if (current->address.kind == Address::Kind::kInternal)
    Attribute(encoding(), body(), "href", "#" + current->targetId);
  else
    Attribute(encoding(), body(), "href", current->address.href);
  body() += '>';
}

void WebConverter::CloseInline(const Inline &element) {
  body() += element.link ? std::string("</a>") : std::string("</") + AttributeTag(element.attributes) + '>';
}

void WebConverter::LineBreak() { body() += "<br>"; }

void WebConverter::Tab() { body() += '\t'; }

void WebConverter::NoteReference(NoteKind kind, int32_t id, bool first) {
  std::string &out = body();
  // Documents often raise the reference mark themselves.
  bool raised = attributes() & ATTR_SUPERSCRIPT;
  std::string kindClass = std::string(NoteKindName(kind)) + "-ref";
  if (!raised) out += "<sup class=\"" + kindClass + "\">";
  out += "<a";
  if (raised) Attribute(encoding(), out, "class", kindClass);
  if (first) Attribute(encoding(), out, "id", NoteRefId(kind, id));
  Attribute(encoding(), out, "href", std::string("#") + NoteId(kind, id));
  out += '>';
  out += NoteLabel(kind, id) + "</a>";
  if (!raised) out += "</sup>";
}

void WebConverter::Target(const std::string &id) {
  body() += "<a";
  Attribute(encoding(), body(), "id", id);
  body() += "></a>";
}

void WebConverter::Image(const ImageToken &image, const PlacedImage &placed) {
  std::string &out = body();
  if (placed.reference.empty()) {
    if (!image.alt.empty()) {
      out += "<span class=\"image-alt\">";
      encoding().Utf8(out, image.alt, Escape::kMarkup);
      out += "</span>";
    }
    return;
  }
  out += "<img";
  Attribute(encoding(), out, "src", placed.reference);
  Attribute(encoding(), out, "alt", image.alt);
  if (int32_t width = TwipsToPixels(placed.width)) Attribute(encoding(), out, "width", std::to_string(width));
  if (int32_t height = TwipsToPixels(placed.height))
    Attribute(encoding(), out, "height", std::to_string(height));
  out += '>';
}

std::string &WebConverter::Block() {
  out() += heldEnd_;
  heldEnd_.clear();
  return out();
}

void WebConverter::RunStarted(bool) {
  heldEnd_.clear();
  tables_ = 0;
}

void WebConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  std::string &o = first ? Block() : out();
  std::string tag = paragraph.level ? std::string("h") + std::to_string(paragraph.level) : "p";
  if (first && !paragraph.item) {
    o += '<' + tag;
    if (!paragraph.level) {
      std::string classes = ParagraphClasses(paragraph);
      if (!classes.empty()) Attribute(encoding(), o, "class", classes);
    }
    o += '>';
    if (!paragraph.label.empty()) {
      encoding().Utf8(o, paragraph.label, Escape::kMarkup);
      o += ' ';
    }
  }
  o += body();
  if (!last) return;
  if (paragraph.item) {
    o += "\n";
  } else if (in_note_run() && tables_ == 0) {
    // The note's back-link may still come into this paragraph.
    o += "\n";
    heldEnd_ = "</" + tag + ">\n";
  } else {
    o += "</" + tag + ">\n";
  }
}

void WebConverter::OpenList(const List &list) {
  if (list.kind != LIST_ORDERED) {
    Block() += "<ul>\n";
    return;
  }
  Block() += "<ol";
  if (list.start != 1) Attribute(encoding(), Block(), "start", std::to_string(list.start));
  Block() += ">\n";
}

void WebConverter::CloseList(const List &list) {
  Block() += list.kind == LIST_ORDERED ? "</ol>\n" : "</ul>\n";
}

void WebConverter::OpenItem(const ListItem &) { Block() += "<li>"; }

void WebConverter::CloseItem() { Block() += "</li>\n"; }

void WebConverter::Break(uint8_t kind) {
  Block() += kind == BREAK_PAGE ? "<hr class=\"page-break\">\n" : "<hr>\n";
}

void WebConverter::OpenTable(uint32_t) {
  Block() += "<table>\n";
  ++tables_;
}

void WebConverter::CloseTable() {
  Block() += "</table>\n";
  --tables_;
}

void WebConverter::OpenRow() { Block() += "<tr>\n"; }

void WebConverter::CloseRow() { Block() += "</tr>\n"; }

void WebConverter::OpenCell(uint32_t span) {
  Block() += "<td";
  if (span > 1) Attribute(encoding(), Block(), "colspan", std::to_string(span));
  Block() += ">\n";
}

void WebConverter::CloseCell() { Block() += "</td>\n"; }

void WebConverter::OpenNote(const Note &note) {
  std::string &o = Block();
  o += "<li";
  if (note.id && !note.continued) Attribute(encoding(), o, "id", NoteId(note.kind, *note.id));
  std::string classes = NoteKindName(note.kind);
  if (note.continued) classes += " note-continued";
  Attribute(encoding(), o, "class", classes);
  if (note.id) Attribute(encoding(), o, "value", std::to_string(*note.id));
  if (note.continued) Attribute(encoding(), o, "style", "list-style-type:none");
  o += ">\n";
}

void WebConverter::CloseNote(const Note &note) {
  std::string &o = out();
  if (note.id) {
    o += "<a class=\"note-back\"";
    Attribute(encoding(), o, "href", std::string("#") + NoteRefId(note.kind, *note.id));
    o += ">&#8617;</a>";  // a leftwards arrow with hook, in any charset
    if (heldEnd_.empty()) o += '\n';
  }
  o += heldEnd_;
  heldEnd_.clear();
  o += "</li>\n";
}

}  // namespace sectex::conv
