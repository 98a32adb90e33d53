// Note labels as Word shows them: footnotes and endnotes numbered apart in
// reference order, in the document's formats, from its start values, with
// its restarts, and custom marks as written; the same label at the
// reference and at the note, in every output kind.
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

const std::string kNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A custom mark needs both halves: the attribute announcing it and the mark as text in the same
// run, right after the reference element.
std::string Reference(const char *element, int id, const std::string &custom = "") {
  std::string run = "<w:r><w:" + std::string(element) + " w:id=\"" + std::to_string(id) + "\"" +
                    (custom.empty() ? "" : " w:customMarkFollows=\"1\"") + "/>";
  if (!custom.empty()) run += "<w:t>" + custom + "</w:t>";
  return run + "</w:r>";
}

// Each note's text is "<element> <id> text"; the first note begins with
// mark, as a note with a custom mark does.
std::string Notes(const char *root, const char *element, const std::vector<int> &ids,
                  const std::string &mark = "") {
  // With no ids this still gives a root element without notes, so a case without endnotes gets a
  // well-formed part.
  std::string xml = "<?xml version=\"1.0\"?><w:" + std::string(root) + " " + kNs + ">";
  for (int id : ids) {
    const std::string lead = id == ids.front() && !mark.empty() ? "<w:r><w:t>" + mark + "</w:t></w:r>" : "";
    xml += "<w:" + std::string(element) + " w:id=\"" + std::to_string(id) + "\"><w:p>" + lead + "<w:r><w:t>" +
           element + " " + std::to_string(id) + " text</w:t></w:r></w:p></w:" + element + ">";
  }
  return xml + "</w:" + root + ">";
}

// One document and the labels it should show. The name is more than a title: the test looks for
// "custom" in it to decide whether the first footnote's text begins with a mark.
struct LabelCase {
  const char *name;
  std::string settings;  // the children of w:settings
  std::string body;      // paragraphs
  std::vector<int> footnotes, endnotes;
  // footnote or endnote id, and the label expected at its reference and its note
  std::vector<std::tuple<const char *, int, std::string>> labels;
};

std::vector<LabelCase> Cases() {
  // Leaves the paragraph open so that references can follow the text; each use has to add the
  // closing tag.
  const std::string p = "<w:p><w:r><w:t>Text</w:t></w:r>";
  // Where ids start above 1, a label copied from the id would show: ids 9 and 10 must read 1 and
  // 2. Start value 3 in lower letters gives c, then d. After the custom mark on id 2, id 3 still
  // gets 1. In the last case the second section sets upper roman and restarts, so its note reads
  // I; without the restart it would be II.
  return {
      {"part ids are not labels; endnotes are lower roman",
       "",
       p + Reference("footnoteReference", 9) + Reference("endnoteReference", 1) + "</w:p>" + p +
           Reference("footnoteReference", 10) + Reference("endnoteReference", 2) + "</w:p>",
       {9, 10},
       {1, 2},
       {{"fn", 9, "1"}, {"fn", 10, "2"}, {"en", 1, "i"}, {"en", 2, "ii"}}},
      {"the settings' formats and start values",
       "<w:footnotePr><w:numFmt w:val=\"lowerLetter\"/><w:numStart w:val=\"3\"/></w:footnotePr>"
       "<w:endnotePr><w:numFmt w:val=\"decimal\"/></w:endnotePr>",
       p + Reference("footnoteReference", 4) + Reference("footnoteReference", 5) +
           Reference("endnoteReference", 7) + "</w:p>",
       {4, 5},
       {7},
       {{"fn", 4, "c"}, {"fn", 5, "d"}, {"en", 7, "1"}}},
      {"a custom mark is shown as written, once, and takes no number",
       "",
       p + Reference("footnoteReference", 2, "*") + Reference("footnoteReference", 3) + "</w:p>",
       {2, 3},
       {},
       {{"fn", 2, "*"}, {"fn", 3, "1"}}},
      {"a section restarts the numbers it says to restart",
       "<w:footnotePr><w:numRestart w:val=\"eachSect\"/></w:footnotePr>",
       p + Reference("footnoteReference", 1) + "</w:p><w:p><w:pPr><w:sectPr/></w:pPr></w:p>" + p +
           Reference("footnoteReference", 2) +
           "</w:p><w:sectPr><w:footnotePr><w:numFmt w:val=\"upperRoman\"/>"
           "</w:footnotePr></w:sectPr>",
       {1, 2},
       {},
       {{"fn", 1, "1"}, {"fn", 2, "I"}}},
  };
}

TEST(NoteLabelsTest, LabelsAreWordsNumbersAtTheReferenceAndTheNote) {
  for (const LabelCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DocxFixture fixture;
    fixture.Raw(c.body);
    // The note and settings parts are put in by hand over the fixture's parts, so their ids must
    // agree with those in the body.
    auto parts = fixture.Parts();
    const bool custom = std::string(c.name).find("custom") != std::string::npos;
    parts["word/footnotes.xml"] = Notes("footnotes", "footnote", c.footnotes, custom ? "*" : "");
    parts["word/endnotes.xml"] = Notes("endnotes", "endnote", c.endnotes);
    parts["word/settings.xml"] =
        "<?xml version=\"1.0\"?><w:settings " + kNs + ">" + c.settings + "</w:settings>";
    WriteZip(dir.path() / "labels.docx", parts);
    for (host::OutputKind kind : {host::OutputKind::kHtml, host::OutputKind::kText, host::OutputKind::kXml}) {
      host::JobSettings settings;
      settings.kind = kind;
      settings.moduleDirectory = SECTEX_MODULE_DIR;
      // Named after the output kind, so the three conversions of a case do not overwrite each
      // other.
      const fs::path out = dir.path() / host::OutputKindName(kind);
      const host::ConversionReport report =
          host::ConvertToFile(BuiltModule(), settings, dir.path() / "labels.docx", out);
      // Ends the whole test, later cases included, while the label checks below carry on after a
      // miss.
      ASSERT_FALSE(report.failure) << report.failure.message;
      const std::string text = ReadText(out);
      for (const auto &[prefix, id, label] : c.labels) {
        const std::string kindName = std::string(prefix) == "fn" ? "footnote" : "endnote";
        // Must stay the same wording that Notes writes, as the text output is searched for it.
        const std::string noteText = kindName + " " + std::to_string(id) + " text";
        std::vector<std::string> wanted;
        // At the reference the label is the link's text. At the note, a label of digits alone,
        // such as "2", is expected as the list item's value, and another such as "ii" or "*" in a
        // span of its own. The search is for literal text, so the order of the attributes matters.
        if (kind == host::OutputKind::kHtml) {
          const std::string target = std::string(prefix) + "-" + std::to_string(id);
          wanted = {"href=\"#" + target + "\">" + label + "</a>",
                    label.find_first_not_of("0123456789") == std::string::npos
                        ? "id=\"" + target + "\" class=\"" + kindName + "\" value=\"" + label + "\""
                        : "<span class=\"note-label\">" + label + "</span>"};
        } else if (kind == host::OutputKind::kText) {
          // For id 9 with label 1 this looks for "[1]" and "[1] footnote 9 text".
          wanted = {"[" + label + "]", "[" + label + "] " + noteText};
        } else {
          // XML keeps both numbers: the id stays the one from the document part, such as 9, while
          // the label is the one shown, such as 1.
          wanted = {
              "<note-ref kind=\"" + kindName + "\" id=\"" + std::to_string(id) + "\" label=\"" + label +
                  "\"/>",
              "<note kind=\"" + kindName + "\" id=\"" + std::to_string(id) + "\" label=\"" + label + "\">"};
        }
        for (const std::string &want : wanted) {
          EXPECT_NE(text.find(want), std::string::npos) << host::OutputKindName(kind) << ": " << want << "\n"
                                                        << text;
        }
      }
      // In this case the reference directly follows the word "Text", so a mark that was also
      // written as body text would show up as "Text*".
      if (custom) {
        EXPECT_EQ(text.find("Text*"), std::string::npos) << "the mark is not also body text\n" << text;
      }
    }
  }
}

}  // namespace
}  // namespace sectex::test
