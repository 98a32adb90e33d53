// The translation does not depend on how expat's input is cut: the same
// document.xml fed whole, in small slices and byte by byte gives the same
// tokens.
#include <gtest/gtest.h>

#include <memory>

#include "readers/docx/body_translator.h"
#include "tests/readers/docx_builder.h"
#include "tests/readers/token_dump.h"

namespace docx_test {
namespace {

// Translates one document.xml several times, cut into slices of different lengths, and demands the
// same token bytes each time. The parser is built on the translator and then attached to it, since
// the two work on each other. Each slice is fed and resumed until the parser stops pausing; an
// empty last piece marks the end of input, and only then is the translator finished and the queue
// drained.
std::vector<uint8_t> TranslateInSlices(const std::string &xml, size_t slice) {
  docx::StyleSheet styles;
  docx::Numbering numbering;
  docx::FontTable fonts;
  docx::Relationships relationships;
  docx::NameTable names;
  const docx::TranslationSettings settings;
  docx::NoteLabels labels;
  const docx::CoreProperties properties;
  const docx::StreamContext context{styles, numbering, fonts,  relationships,
                                    names,  settings,  labels, properties};
  kit::TokenQueue queue;
  docx::BodyTranslator translator(context, queue, docx::BodyTranslator::Scope::kBody);
  docx::XmlParser parser(translator);
  translator.Attach(&parser);
  // The slice length must not be zero, or the offset would never advance. The last slice may be
  // shorter, as substr stops at the end of the string.
  for (size_t at = 0; at < xml.size(); at += slice) {
    docx::XmlParser::Status status = parser.Feed(std::string_view(xml).substr(at, slice), false);
    while (status == docx::XmlParser::Status::kPaused) status = parser.Resume();
  }
  parser.Feed({}, true);
  translator.Finish();
  std::vector<uint8_t> tokens(queue.size());
  queue.Drain(tokens.data(), tokens.size());
  return tokens;
}

TEST(DocxSplitInput, SameTokensWhateverTheSlices) {
  std::string body;
  for (int i = 0; i < 40; ++i) {
    body += "<w:p><w:r><w:t>caf\xC3\xA9 &amp; " + std::to_string(i) +
            "</w:t></w:r><w:r><w:rPr><w:b/></w:rPr>"
            "<w:t xml:space=\"preserve\"> bold \xE4\xB8\xAD</w:t></w:r><w:fldSimple w:instr=\"DATE \\@ &quot;"
            "MMM d, yyyy&quot;\"><w:r><w:t>Jan 1, 2001</w:t></w:r></w:fldSimple><w:r><w:tab/></w:r>"
            "<w:bookmarkStart w:id=\"1\" w:name=\"b" +
            std::to_string(i) +
            "\"/></w:p>"
            "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
  }
  const std::string xml = std::string("<?xml version=\"1.0\"?><w:document ") + kNamespaces + "><w:body>" +
                          body + "</w:body></w:document>";
  const std::vector<uint8_t> whole = TranslateInSlices(xml, xml.size());
  // Without this floor, translations that all broke off early would compare as equal.
  ASSERT_GT(whole.size(), 1000u);
  EXPECT_EQ(Dump(whole).find("error"), std::string::npos);
  // Slices of 1 cut inside every entity, tag and multi-byte character; 7 shifts the cuts against
  // the markup, and 4096 still splits the 40 paragraphs several times.
  for (const size_t slice : {size_t{1}, size_t{7}, size_t{4096}}) {
    EXPECT_EQ(TranslateInSlices(xml, slice), whole) << "slices of " << slice;
  }
}

}  // namespace
}  // namespace docx_test
