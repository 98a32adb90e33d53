/*
 * Turns a Document description into the bytes of a PDF 1.4 file. BuildPdf reserves a number for
 * every object before writing whatever refers to it, then fills in the bodies: fonts, pages,
 * outline, structure tree, metadata and, last, the catalogue. Writer keeps the bodies by number,
 * and its Finish strings them together, noting where each one starts for the cross-reference
 * table. Heights are given from the top of the page and turned into PDF's bottom-up ones on
 * output. Page numbers in links, outline entries and tags are used as indexes without a check, so
 * callers must keep them within the pages.
 */
#include "tests/readers/pdf/pdf_builder.h"

#include <cstdio>

namespace pdf_test {
namespace {

// Puts a backslash before parentheses and backslashes, which would otherwise end or change the
// string: a(b) becomes (a\(b\)). Other bytes pass unchanged.
std::string Literal(const std::string &text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// Fixed notation with two decimals, since PDF numbers have no exponent form: 11 becomes 11.00.
std::string Number(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.2f", static_cast<double>(value));
  return buffer;
}

std::string Ref(int object) { return std::to_string(object) + " 0 R"; }

// Splitting Reserve from Set lets objects refer to each other in circles, as a page and its parent
// do. A number that is reserved but never set would be written with an empty body.
class Writer {
 public:
  // Reserves an object number.
  int Reserve() {
    // Adding first and then taking the size makes numbers start at 1. Number 0 belongs to the free
    // entry that heads the cross-reference table, and it also serves as "no object" for info.
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
  }
  void Set(int object, std::string body) { objects_[static_cast<size_t>(object - 1)] = std::move(body); }
  std::string Finish(int catalog, int info) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects_.size(); ++i) {
      // Taken before the object's header is added, so the offset points at the first digit of its
      // number.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
      char line[32];
      // A cross-reference entry must be exactly 20 bytes, because readers find entries by
      // multiplication: 10 digits, a space, 5 digits, a space, the n, a space and the newline.
      std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + Ref(catalog);
    if (info) out += " /Info " + Ref(info);
    out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

// The length counts the content alone, without the line breaks that set it off from the keywords.
std::string Stream(const std::string &content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

std::vector<Text> BodyLines(const std::string &prefix, int count, float x, float y, float pitch) {
  std::vector<Text> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(Text{x, y + pitch * static_cast<float>(i),
                         prefix + " line " + std::to_string(i + 1) + " goes on with words", 11, false});
  }
  return lines;
}

std::string BuildPdf(const Document &document) {
  Writer writer;
  const int catalog = writer.Reserve();
  const int pages = writer.Reserve();
  const int regular = writer.Reserve();
  const int bold = writer.Reserve();
  if (document.deflatedFontFile.empty()) {
    writer.Set(regular, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  } else {
    const int file = writer.Reserve();
    const int descriptor = writer.Reserve();
    // The bytes arrive already deflated and are copied as they are, so the length is the
    // compressed size.
    writer.Set(file, "<< /Length " + std::to_string(document.deflatedFontFile.size()) +
                         " /Filter /FlateDecode >>\nstream\n" + document.deflatedFontFile + "\nendstream");
    writer.Set(
        descriptor,
        "<< /Type /FontDescriptor /FontName /Embedded /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
        "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 " +
            Ref(file) + " >>");
    writer.Set(regular,
               "<< /Type /Font /Subtype /TrueType /BaseFont /Embedded /FirstChar 32 /LastChar 126 "
               "/Encoding /WinAnsiEncoding /FontDescriptor " +
                   Ref(descriptor) + " >>");
  }
  writer.Set(bold, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  std::vector<int> pageObjects;
  // All page objects get their numbers before any page is written, so that a link on page 1 can
  // lead to page 2.
  for (size_t i = 0; i < document.pages.size(); ++i) pageObjects.push_back(writer.Reserve());
  std::string kids;
  for (size_t i = 0; i < document.pages.size(); ++i) {
    const Page &page = document.pages[i];
    std::string content;
    for (const Text &text : page.texts) {
      // The marked content is tagged P whatever it holds; its real type comes from the structure
      // element that names the same page and id.
      if (text.mcid >= 0) content += "/P <</MCID " + std::to_string(text.mcid) + ">> BDC ";
      content += "BT /" + std::string(text.bold ? "F2 " : "F1 ") + Number(text.size) + " Tf " +
                 Number(text.x) + " " + Number(kPageHeight - text.y) + " Td " + Literal(text.text) + " Tj ET";
      content += text.mcid >= 0 ? " EMC\n" : "\n";
    }
    const int contents = writer.Reserve();
    writer.Set(contents, Stream(content));
    std::string annots;
    for (const Link &link : page.links) {
      const int annot = writer.Reserve();
      std::string action;
      // An address wins over a place. Without one, the link must carry a valid page.
      if (!link.uri.empty()) {
        action = "/A << /S /URI /URI " + Literal(link.uri) + " >>";
      } else {
        action = "/Dest [" + Ref(pageObjects[static_cast<size_t>(link.page)]) + " /XYZ 0 " +
                 Number(kPageHeight - link.y) + " 0]";
      }
      // The rectangle starts at its lower left corner, so the larger height from the top goes
      // first: 90 to 104 becomes 688 to 702.
      writer.Set(annot, "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + Number(link.x0) + " " +
                            Number(kPageHeight - link.y1) + " " + Number(link.x1) + " " +
                            Number(kPageHeight - link.y0) + "] " + action + " >>");
      annots += Ref(annot) + " ";
    }
    std::string body = "<< /Type /Page /Parent " + Ref(pages) + " /MediaBox [0 0 " + Number(kPageWidth) +
                       " " + Number(kPageHeight) + "] /Resources << /Font << /F1 " + Ref(regular) + " /F2 " +
                       Ref(bold) + " >> >> /Contents " + Ref(contents);
    if (!annots.empty()) body += " /Annots [" + annots + "]";
    writer.Set(pageObjects[i], body + " >>");
    kids += Ref(pageObjects[i]) + " ";
  }
  writer.Set(pages,
             "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(document.pages.size()) + " >>");

  std::string catalogBody = "<< /Type /Catalog /Pages " + Ref(pages);
  if (!document.outline.empty()) {
    // Top entries under the root; entries of level 1 under the top entry before them.
    const int root = writer.Reserve();
    std::vector<int> items;
    for (size_t i = 0; i < document.outline.size(); ++i) items.push_back(writer.Reserve());
    std::vector<std::vector<size_t>> children(document.outline.size() + 1);  // last: the root's
    // Starts at the root's slot, so an entry of level 1 with no top entry before it hangs under
    // the root.
    size_t parent = document.outline.size();
    for (size_t i = 0; i < document.outline.size(); ++i) {
      if (document.outline[i].level == 0) {
        children.back().push_back(i);
        parent = i;
      } else {
        children[parent].push_back(i);
      }
    }
    // Writes one list of siblings. For the entries One, Two and, nested, Part, the root's list is
    // {0, 1} and Two's is {2}: One gets Next, Two gets Prev and points to Part as both First and
    // Last.
    auto link = [&](const std::vector<size_t> &list, int parentObject) {
      for (size_t k = 0; k < list.size(); ++k) {
        const OutlineEntry &entry = document.outline[list[k]];
        std::string body = "<< /Title " + Literal(entry.title) + " /Parent " + Ref(parentObject) +
                           " /Dest [" + Ref(pageObjects[static_cast<size_t>(entry.page)]) + " /XYZ 0 " +
                           Number(kPageHeight - entry.y) + " 0]";
        if (k > 0) body += " /Prev " + Ref(items[list[k - 1]]);
        if (k + 1 < list.size()) body += " /Next " + Ref(items[list[k + 1]]);
        const std::vector<size_t> &below = children[list[k]];
        if (!below.empty()) {
          body += " /First " + Ref(items[below.front()]) + " /Last " + Ref(items[below.back()]) + " /Count " +
                  std::to_string(below.size());
        }
        writer.Set(items[list[k]], body + " >>");
      }
    };
    link(children.back(), root);
    for (size_t i = 0; i < document.outline.size(); ++i) link(children[i], items[i]);
    const std::vector<size_t> &top = children.back();
    writer.Set(root, "<< /Type /Outlines /First " + Ref(items[top.front()]) + " /Last " +
                         Ref(items[top.back()]) + " /Count " + std::to_string(document.outline.size()) +
                         " >>");
    catalogBody += " /Outlines " + Ref(root);
  }
  if (!document.structure.empty()) {
    const int tree = writer.Reserve();
    // Each element and the ones below it; returns the element's object.
    const auto write = [&](const auto &self, const Tag &tag, int parent) -> int {
      const int element = writer.Reserve();
      std::string held = std::to_string(tag.mcid);
      if (!tag.kids.empty()) {
        held = "[";
        for (const Tag &kid : tag.kids) held += Ref(self(self, kid, element)) + " ";
        held += "]";
      }
      std::string attributes;
      // Both spans are written as soon as one differs from 1.
      if (tag.columns != 1 || tag.rows != 1) {
        attributes = " /A [<< /O /Table /ColSpan " + std::to_string(tag.columns) +
                     " >> 0 << /O /Table /RowSpan " + std::to_string(tag.rows) + " >>]";
      }
      writer.Set(element, "<< /Type /StructElem /S /" + tag.type + " /P " + Ref(parent) + " /Pg " +
                              Ref(pageObjects[static_cast<size_t>(tag.page)]) + " /K " + held + attributes +
                              " >>");
      return element;
    };
    std::string kids;
    for (const Tag &tag : document.structure) kids += Ref(write(write, tag, tree)) + " ";
    std::string roles;
    for (const auto &[from, to] : document.roleMap) roles += " /" + from + " /" + to;
    writer.Set(tree, "<< /Type /StructTreeRoot /K [" + kids + "] /RoleMap <<" + roles + " >> >>");
    catalogBody += " /StructTreeRoot " + Ref(tree) + " /MarkInfo << /Marked true >>";
  }
  if (!document.language.empty()) catalogBody += " /Lang " + Literal(document.language);
  if (!document.xmp.empty()) {
    const int metadata = writer.Reserve();
    writer.Set(metadata, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(document.xmp.size()) +
                             " >>\nstream\n" + document.xmp + "\nendstream");
    catalogBody += " /Metadata " + Ref(metadata);
  }
  writer.Set(catalog, catalogBody + " >>");
  // Stays 0 when there is no information, and Finish then leaves the entry out of the trailer.
  int info = 0;
  if (!document.info.empty()) {
    info = writer.Reserve();
    std::string body = "<<";
    for (const auto &[key, value] : document.info) body += " /" + key + " " + Literal(value);
    writer.Set(info, body + " >>");
  }
  return writer.Finish(catalog, info);
}

}  // namespace pdf_test
