/*
 * Writes the document as HTML, with inline content gathered in body() and blocks appended to
 * out(). In a run of notes the closing tag of a paragraph is held in heldEnd_, so that CloseNote
 * can still put the link back to the reference inside it. Whatever starts or ends a block
 * therefore goes through Block(), which writes the held tag first; only CloseNote and later parts
 * of a paragraph use out() directly. The tables_ stack remembers for each open table which section
 * has begun and which tag its current cell has.
 */
#include "converters/web/web_converter.h"

#include "converters/common/identifiers.h"
#include "converters/common/notes.h"
#include "converters/common/text.h"

namespace sectex::conv {
namespace {

// The switch compares the whole value, so an element has to carry a single attribute; a
// combination of bits would match no case and end up as "sub".
const char *AttributeTag(uint32_t attribute) {
  switch (attribute) {
    case kAttrInserted:
      return "ins";
    case kAttrDeleted:
      return "del";
    case ATTR_SMALL_CAPS:
    case ATTR_RTL:
      return "span";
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
  // The style's name comes first and the alignment second, with a blank between them only if both
  // are there. A centered paragraph in the style "Normal" has just "align-center", as the default
  // names are compared in lower case.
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

// Small caps and right-to-left text have no tag of their own here. Both use span, and the style or
// dir attribute carries the meaning.
void WebConverter::OpenInline(const Inline &element) {
  if (!element.link) {
    body() += std::string("<") + AttributeTag(element.attributes);
    if (element.attributes == ATTR_SMALL_CAPS) body() += " style=\"font-variant:small-caps\"";
    if (element.attributes == ATTR_RTL) body() += " dir=\"rtl\"";
    body() += '>';
    return;
  }
  const Link *current = link();
  body() += "<a";
  if (current->address.kind == Address::Kind::kInternal)
    Attribute(encoding(), body(), "href", current->InternalHref());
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
  // Text that is superscript already must not be raised twice. The class then moves from the sup
  // element to the link, so style sheets find it either way.
  if (!raised) out += "<sup class=\"" + kindClass + "\">";
  out += "<a";
  if (raised) Attribute(encoding(), out, "class", kindClass);
  // An id may occur once in a document, so only the first reference gets one, and the link in
  // CloseNote leads back to that reference.
  if (first) Attribute(encoding(), out, "id", NoteRefId(kind, id));
  Attribute(encoding(), out, "href", std::string("#") + NoteId(kind, id));
  out += '>';
  encoding().Utf8(out, LabelOf(kind, id), Escape::kMarkup);
  out += "</a>";
  if (!raised) out += "</sup>";
}

void WebConverter::Target(const std::string &id) {
  body() += "<a";
  Attribute(encoding(), body(), "id", id);
  body() += "></a>";
}

void WebConverter::Image(const ImageToken &image, const PlacedImage &placed) {
  std::string &out = body();
  // Without a stored picture the alternative text takes its place; if that is empty too, nothing
  // is written.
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
  // A size that comes to 0 pixels is left out, and the browser then uses the picture's own.
  if (int32_t width = TwipsToPixels(placed.width)) Attribute(encoding(), out, "width", std::to_string(width));
  if (int32_t height = TwipsToPixels(placed.height))
    Attribute(encoding(), out, "height", std::to_string(height));
  out += '>';
}

// Each new block must get its string from here. Appending to out() directly while a closing tag is
// held would put the block inside the paragraph before it.
std::string &WebConverter::Block() {
  out() += heldEnd_;
  heldEnd_.clear();
  return out();
}

// A closing tag still held is dropped and not written, because it belongs to the output of the run
// before.
void WebConverter::RunStarted(bool) {
  heldEnd_.clear();
  tables_.clear();
}

void WebConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  // Later parts continue a paragraph whose first part has already written any held tag, so they
  // can append directly.
  std::string &o = first ? Block() : out();
  std::string tag = paragraph.level ? std::string("h") + std::to_string(paragraph.level) : "p";
  if (first && !paragraph.item) {
    o += '<' + tag;
    if (!paragraph.id.empty()) Attribute(encoding(), o, "id", paragraph.id);
    if (!paragraph.level) {
      std::string classes = ParagraphClasses(paragraph);
      if (!classes.empty()) Attribute(encoding(), o, "class", classes);
    }
    if (paragraph.rightToLeft) o += " dir=\"rtl\"";
    o += '>';
    if (!paragraph.label.empty()) {
      encoding().Utf8(o, paragraph.label, Escape::kMarkup);
      o += ' ';
    }
  }
  o += body();
  if (!last) return;
  // An item's paragraph has no tags of its own, as OpenItem and CloseItem supply the li element.
  if (paragraph.item) {
    // Ends the line only, leaving the item open for a nested list.
    o += "\n";
  } else if (in_note_run() && tables_.empty()) {
    // The note's back-link may still come into this paragraph.
    o += "\n";
    // If another block follows, Block() writes this tag before it; if the note ends, CloseNote
    // puts its link in front of it. Inside a table the tag is written at once, because the link
    // must not land in a cell.
    heldEnd_ = "</" + tag + ">\n";
  } else {
    o += "</" + tag + ">\n";
  }
}

void WebConverter::OpenList(const List &list) {
  std::string &o = Block();
  const bool unmarked = list.format == LIST_FORMAT_NONE;
  if (list.kind != LIST_ORDERED) {
    o += unmarked ? "<ul style=\"list-style-type:none\">\n" : "<ul>\n";
    return;
  }
  o += "<ol";
  // Null covers decimal numbers, which are what a browser shows without a type.
  const char *type = list.format == LIST_FORMAT_LOWER_LETTER   ? "a"
                     : list.format == LIST_FORMAT_UPPER_LETTER ? "A"
                     : list.format == LIST_FORMAT_LOWER_ROMAN  ? "i"
                     : list.format == LIST_FORMAT_UPPER_ROMAN  ? "I"
                                                               : nullptr;
  if (type) Attribute(encoding(), o, "type", type);
  if (list.start != 1) Attribute(encoding(), o, "start", std::to_string(list.start));
  if (unmarked) o += " style=\"list-style-type:none\"";
  o += ">\n";
}

void WebConverter::CloseList(const List &list) {
  Block() += list.kind == LIST_ORDERED ? "</ol>\n" : "</ul>\n";
}

void WebConverter::OpenItem(const ListItem &) { Block() += "<li>"; }

void WebConverter::CloseItem() { Block() += "</li>\n"; }

void WebConverter::Break(uint8_t kind) {
  Block() += kind == BREAK_PAGE ? "<hr class=\"page-break\">\n" : "<hr>\n";
}

void WebConverter::OpenTable(const TableStart &table) {
  Block() += table.bordered ? "<table>\n" : "<table class=\"borderless\">\n";
  tables_.emplace_back();
}

void WebConverter::CloseTable() {
  std::string &o = Block();
  if (!tables_.empty()) {
    // At most one section is open at this point: the body if it has begun, otherwise a head that
    // no other row followed. A table without header rows has neither.
    if (tables_.back().body) o += "</tbody>\n";
    if (tables_.back().head && !tables_.back().body) o += "</thead>\n";
    tables_.pop_back();
  }
  o += "</table>\n";
}

// Header rows go into <thead>; once a table has one, its other rows go into <tbody>.
void WebConverter::OpenRow(bool header) {
  std::string &o = Block();
  if (!tables_.empty()) {
    Table &table = tables_.back();
    // A header row that comes after the body has begun finds head already set and stays in the
    // body, so a second head is never opened.
    if (header && !table.head) {
      o += "<thead>\n";
      table.head = true;
    } else if (!header && table.head && !table.body) {
      o += "</thead>\n<tbody>\n";
      table.body = true;
    }
  }
  o += "<tr>\n";
}

void WebConverter::CloseRow() { Block() += "</tr>\n"; }

void WebConverter::OpenCell(const CellStart &cell) {
  std::string &o = Block();
  const char *tag = cell.header ? "th" : "td";
  // CloseCell is not told the kind of cell, so the tag is kept with its table. A nested table has
  // an entry of its own and leaves this one untouched.
  if (!tables_.empty()) tables_.back().cell = tag;
  o += '<';
  o += tag;
  if (cell.span > 1) Attribute(encoding(), o, "colspan", std::to_string(cell.span));
  if (cell.rows > 1) Attribute(encoding(), o, "rowspan", std::to_string(cell.rows));
  if (cell.bordered) o += " class=\"bordered\"";
  o += ">\n";
}

void WebConverter::CloseCell() {
  Block() += std::string("</") + (tables_.empty() ? "td" : tables_.back().cell) + ">\n";
}

void WebConverter::Ruby(RubyPart part) {
  body() += part == RubyPart::kBase ? "<ruby>" : part == RubyPart::kText ? "<rt>" : "</rt></ruby>";
}

void WebConverter::CommentBy(std::string_view author, std::string_view date) {
  std::string &out = body();
  out += "<span class=\"comment-by\">";
  encoding().Utf8(out, author, Escape::kMarkup);
  if (!author.empty() && !date.empty()) out += ", ";
  encoding().Utf8(out, date, Escape::kMarkup);
  out += "</span> ";
}

void WebConverter::OpenNote(const Note &note) {
  std::string &o = Block();
  o += "<li";
  // A continued note goes without the id, which its first piece already has.
  if (note.id && !note.continued) Attribute(encoding(), o, "id", NoteId(note.kind, *note.id));
  std::string classes = NoteKindName(note.kind);
  if (note.continued) classes += " note-continued";
  Attribute(encoding(), o, "class", classes);
  // A list item shows a number: a comment's id, a note's label when it is
  // one; any other label is written out.
  const bool numbered = note.kind == NoteKind::kFootnote || note.kind == NoteKind::kEndnote;
  const std::string label =
      note.id ? (numbered ? LabelOf(note.kind, *note.id) : std::to_string(*note.id)) : "";
  // Up to nine digits fit the integer that the value attribute takes. The label "12" becomes the
  // item's number; "iv" or "*" cannot, so the marker is switched off and the label written as
  // text.
  const bool number =
      !label.empty() && label.size() < 10 && label.find_first_not_of("0123456789") == std::string::npos;
  if (number) Attribute(encoding(), o, "value", label);
  if (note.continued || (note.id && !number)) Attribute(encoding(), o, "style", "list-style-type:none");
  o += ">\n";
  if (note.id && !number && !note.continued) {
    o += "<span class=\"note-label\">";
    encoding().Utf8(o, label, Escape::kMarkup);
    o += "</span>\n";
  }
}

void WebConverter::CloseNote(const Note &note) {
  // Block() would write the held closing tag now and leave the link outside the paragraph. The
  // order is link, held tag, end of the item.
  std::string &o = out();
  if (note.id) {
    o += "<a class=\"note-back\"";
    Attribute(encoding(), o, "href", std::string("#") + NoteRefId(note.kind, *note.id));
    o += ">&#8617;</a>";  // a leftwards arrow with hook, in any charset
    // A held tag brings its own line end, so one is added only when nothing is held, as after a
    // list or a table.
    if (heldEnd_.empty()) o += '\n';
  }
  o += heldEnd_;
  heldEnd_.clear();
  o += "</li>\n";
}

}  // namespace sectex::conv
