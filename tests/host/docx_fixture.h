// Small .docx documents for the host's tests, written with libzip from a
// short description: headings, body paragraphs, footnotes.
#ifndef SECTEX_TESTS_HOST_DOCX_FIXTURE_H
#define SECTEX_TESTS_HOST_DOCX_FIXTURE_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace sectex::test {

class DocxFixture {
 public:
  // A paragraph of style "heading N" (N = level), or "Title" for level 0.
  DocxFixture &Heading(int level, const std::string &text);
  DocxFixture &Paragraph(const std::string &text);
  // A paragraph whose text is followed by a reference to a new footnote.
  DocxFixture &ParagraphWithFootnote(const std::string &text, const std::string &note);
  // A heading (as Heading) whose own paragraph refers to a new footnote.
  DocxFixture &HeadingWithFootnote(int level, const std::string &text, const std::string &note);

  // A paragraph of this WordprocessingML content (properties, runs,
  // equations: the prefixes w and m are declared).
  DocxFixture &Markup(const std::string &content);
  // A paragraph whose text is followed by a reference to a new comment.
  DocxFixture &ParagraphWithComment(const std::string &text, const std::string &author,
                                    const std::string &date, const std::string &comment);
  // WordprocessingML as it is, in the body.
  DocxFixture &Raw(const std::string &xml);

  // A paragraph holding an image part (name such as "photo.gif") of these bytes.
  DocxFixture &Image(const std::string &name, const std::string &bytes, const std::string &alt);

  // The package's parts, by name.
  std::map<std::string, std::string> Parts() const;
  void Write(const std::filesystem::path &path) const;

 private:
  std::string FootnoteReference(const std::string &note);

  std::string body_;
  std::vector<std::string> footnotes_;
  std::vector<std::string> comments_;                        // the w:comment elements
  std::vector<std::pair<std::string, std::string>> images_;  // name, bytes
};

// Writes parts as a zip archive.
void WriteZip(const std::filesystem::path &path, const std::map<std::string, std::string> &parts);

}  // namespace sectex::test

#endif
