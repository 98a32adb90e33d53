/*
 * Builds a small Word package in memory and writes it as a zip archive. The chained calls append
 * to one body string and, for footnotes, comments and images, also to a list; the id written into
 * the body comes from the place in that list. Parts() later numbers the footnotes and images
 * again, so the two countings must agree. It wraps the body in the main part and adds styles,
 * footnotes and relationships. WriteZip stores whatever parts it is given, so a test can change
 * the map first.
 */
#include "docx_fixture.h"

#include <zip.h>

#include <stdexcept>

namespace sectex::test {
namespace {

const char kWordNamespace[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Works on one character at a time, so the ampersands it puts out are not escaped again.
std::string Escaped(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// xml:space="preserve" keeps spaces at the ends of the text, which a reader may otherwise drop.
std::string Run(const std::string &text) {
  return "<w:r><w:t xml:space=\"preserve\">" + Escaped(text) + "</w:t></w:r>";
}

// outline: the style's outline level from 0, or -1 for none; the style
// named "Normal" is the default of paragraphs that name no style.
std::string Style(const std::string &id, const std::string &name, int outline) {
  // The test is on the style's name, not its id. Paragraphs made by Paragraph() name no style and
  // so fall under this one.
  const char *isDefault = name == "Normal" ? " w:default=\"1\"" : "";
  std::string style = "<w:style w:type=\"paragraph\"" + std::string(isDefault) + " w:styleId=\"" + id +
                      "\"><w:name w:val=\"" + name + "\"/>";
  if (outline >= 0) style += "<w:pPr><w:outlineLvl w:val=\"" + std::to_string(outline) + "\"/></w:pPr>";
  return style + "</w:style>";
}

}  // namespace

DocxFixture &DocxFixture::Heading(int level, const std::string &text) {
  // The id must match a style that Parts() writes: Title, or Heading1 to Heading9. Level 3 gives
  // Heading3.
  const std::string id = level == 0 ? "Title" : "Heading" + std::to_string(level);
  body_ += "<w:p><w:pPr><w:pStyle w:val=\"" + id + "\"/></w:pPr>" + Run(text) + "</w:p>";
  return *this;
}

DocxFixture &DocxFixture::Paragraph(const std::string &text) {
  body_ += "<w:p>" + Run(text) + "</w:p>";
  return *this;
}

// The content goes in unescaped, unlike the text given to Paragraph(), so it has to be well-formed
// by itself.
DocxFixture &DocxFixture::Markup(const std::string &content) {
  body_ += "<w:p>" + content + "</w:p>";
  return *this;
}

std::string DocxFixture::FootnoteReference(const std::string &note) {
  // Storing the note first makes its id the new count, so the first note is 1. Ids -1 and 0 belong
  // to the separator notes in Parts(), which numbers this list by the same rule.
  footnotes_.push_back(note);
  const std::string id = std::to_string(footnotes_.size());
  return "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"" + id +
         "\"/></w:r>";
}

DocxFixture &DocxFixture::ParagraphWithFootnote(const std::string &text, const std::string &note) {
  body_ += "<w:p>" + Run(text) + FootnoteReference(note) + "</w:p>";
  return *this;
}

DocxFixture &DocxFixture::HeadingWithFootnote(int level, const std::string &text, const std::string &note) {
  const std::string id = level == 0 ? "Title" : "Heading" + std::to_string(level);
  body_ +=
      "<w:p><w:pPr><w:pStyle w:val=\"" + id + "\"/></w:pPr>" + Run(text) + FootnoteReference(note) + "</w:p>";
  return *this;
}

DocxFixture &DocxFixture::ParagraphWithComment(const std::string &text, const std::string &author,
                                               const std::string &date, const std::string &comment) {
  // The id is taken before the element is stored, so comments count from 0, unlike footnotes. The
  // whole element is built here, and Parts() only joins them.
  const std::string id = std::to_string(comments_.size());
  comments_.push_back("<w:comment w:id=\"" + id + "\" w:author=\"" + Escaped(author) + "\" w:date=\"" + date +
                      "\"><w:p>" + Run(comment) + "</w:p></w:comment>");
  body_ += "<w:p>" + Run(text) + "<w:r><w:commentReference w:id=\"" + id + "\"/></w:r></w:p>";
  return *this;
}

DocxFixture &DocxFixture::Raw(const std::string &xml) {
  body_ += xml;
  return *this;
}

DocxFixture &DocxFixture::Image(const std::string &name, const std::string &bytes, const std::string &alt) {
  images_.emplace_back(name, bytes);
  // The count is taken after the insertion, so the first image is rIdImage1. Parts() reaches the
  // same number by counting up from 0 before each use.
  const std::string id = "rIdImage" + std::to_string(images_.size());
  // Each image gets the same extent, one inch by half an inch at DrawingML's 914400 units to the
  // inch, whatever its bytes hold.
  body_ += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"457200\"/><wp:docPr id=\"" +
           std::to_string(images_.size()) + "\" name=\"" + Escaped(name) + "\" descr=\"" + Escaped(alt) +
           "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:blipFill><a:blip r:embed=\"" +
           id +
           "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  return *this;
}

std::map<std::string, std::string> DocxFixture::Parts() const {
  const std::string ns = std::string("xmlns:w=\"") + kWordNamespace + "\"";
  std::map<std::string, std::string> parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
      "<Override PartName=\"/word/footnotes.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml\"/>"
      "</Types>";
  parts["_rels/.rels"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" "
      "Target=\"footnotes.xml\"/>";
  int imageNumber = 0;
  for (const auto &[name, bytes] : images_) {
    rels += "<Relationship Id=\"rIdImage" + std::to_string(++imageNumber) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/" +
            name + "\"/>";
    // Two images of the same name share one part, and the bytes added last stay.
    parts["word/media/" + name] = bytes;
  }
  parts["word/_rels/document.xml.rels"] = rels + "</Relationships>";
  std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles " + ns + ">" +
                       Style("Normal", "Normal", -1) + Style("Title", "Title", -1);
  // Word's nine built-in heading styles, with their outline levels.
  for (int level = 1; level <= 9; ++level) {
    // Outline levels count from 0, so heading 1 gets 0 and heading 9 gets 8. Title and Normal pass
    // -1 and get no outline level.
    styles += Style("Heading" + std::to_string(level), "heading " + std::to_string(level), level - 1);
  }
  parts["word/styles.xml"] = styles + "</w:styles>";
  std::string notes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes " + ns +
                      "><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
                      "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r>"
                      "<w:continuationSeparator/></w:r></w:p></w:footnote>";
  for (size_t i = 0; i < footnotes_.size(); ++i) {
    notes += "<w:footnote w:id=\"" + std::to_string(i + 1) + "\"><w:p>" + Run(footnotes_[i]) +
             "</w:p></w:footnote>";
  }
  parts["word/footnotes.xml"] = notes + "</w:footnotes>";
  // Without comments the part is left out altogether; with them it gets no relationship and no
  // content type override of its own.
  if (!comments_.empty()) {  // found by its usual name beside the main part
    std::string comments = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:comments " + ns + ">";
    for (const std::string &comment : comments_) comments += comment;
    parts["word/comments.xml"] = comments + "</w:comments>";
  }
  // Declared on the main part alone, so drawings and equations work in the body but not in
  // footnotes or comments, where only w is declared.
  const std::string drawingNs =
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
      " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
      " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
      " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
      " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"";
  parts["word/document.xml"] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + ns + drawingNs +
                               "><w:body>" + body_ + "</w:body></w:document>";
  return parts;
}

void DocxFixture::Write(const std::filesystem::path &path) const { WriteZip(path, Parts()); }

void WriteZip(const std::filesystem::path &path, const std::map<std::string, std::string> &parts) {
  int error = 0;
  // An archive already at this path is emptied, not added to.
  zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot create " + path.string());
  for (const auto &[name, text] : parts) {
    // The last argument 0 leaves the buffer with the caller, and libzip reads it only when the
    // archive is closed, so parts must stay alive and unchanged until then.
    zip_source_t *source = zip_source_buffer(archive, text.data(), text.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      // The archive takes over the source only when the file was added, so a failed add frees it
      // here; a null source is accepted.
      zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add " + name);
    }
  }
  // The file is written by this call, so write errors show up here. A failed close leaves the
  // archive open, and it must then be discarded.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace sectex::test
