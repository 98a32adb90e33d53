// Over whole collections of documents: every heading element outside a
// table shows the title of a section or sub-section, every note that a
// section file holds is referenced in that file and written there once,
// and no id stands twice in a file.
// Runs on generated documents, on tests/corpus/ and, when SECTEX_CORPUS
// names the shared corpus root, on its docx/ folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Whitespace runs as one space, trimmed: titles lose line breaks and tabs.
std::string Collapsed(const std::string &text) {
  // A space goes out only after a non-space character, so leading whitespace vanishes and a run
  // adds one space: "\n A\t b " becomes "A b".
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  // The loop leaves at most one trailing space, so a single pop_back is enough.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The first byte carries the length marker and the top bits, and each following byte carries six
// more bits. For example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes in one pass and does not look at its own output again, so "&amp;lt;" gives the text
// "&lt;" and not "<".
std::string Unescaped(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t end = text[i] == '&' ? text.find(';', i) : std::string::npos;
    // An ampersand without a semicolon within ten characters is plain text. It is copied alone and
    // the scan goes on with the next character.
    if (end == std::string::npos || end - i > 10) {
      out += text[i];
      continue;
    }
    const std::string name = text.substr(i + 1, end - i - 1);
    if (name == "amp")
      out += '&';
    else if (name == "lt")
      out += '<';
    else if (name == "gt")
      out += '>';
    else if (name == "quot")
      out += '"';
    else if (name == "apos")
      out += '\'';
    else if (name.size() > 1 && name[0] == '#')
      AppendUtf8(out, static_cast<uint32_t>(name[1] == 'x' ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                                           : std::strtoul(name.c_str() + 1, nullptr, 10)));
    else
      out += text.substr(i, end - i + 1);
    // Lands on the semicolon; the loop's increment then steps past it. An unknown name was copied
    // whole, ampersand and semicolon included.
    i = end;
  }
  return out;
}

// The multisets keep repeats, which lets CheckDocument find duplicates by a count above one.
// References need no count, since several may link to the same note.
struct Markup {
  std::vector<std::string> headings;      // texts of h1..h6 outside tables, note marks left out
  std::multiset<std::string> noteBodies;  // ids of the notes written: fn-3, en-1, cm-2, rf-4
  std::set<std::string> noteReferences;   // the notes that references link to
  std::multiset<std::string> ids;         // every id attribute
};

// The leading space in the search keeps "id" from matching inside a longer name such as "data-id".
// The 3 covers that space, the equals sign and the opening quote. A missing attribute and an empty
// one both give an empty string.
std::string AttributeValue(const std::string &tag, const std::string &name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

bool IsNoteId(const std::string &id) {
  // rfind from position 0 can match only at the start, so this is a prefix test.
  for (const char *prefix : {"fn-", "en-", "cm-", "rf-"})
    if (id.rfind(prefix, 0) == 0) return true;
  return false;
}

// Reads an HTML section file tag by tag.
Markup Scan(const std::string &html) {
  Markup markup;
  int tableDepth = 0, skipDepth = 0;
  // Points at the last element of markup.headings while a heading is open, otherwise null. Growing
  // the vector may move its strings, so the pointer is set again right after each emplace_back.
  std::string *heading = nullptr;
  size_t at = 0;
  while (at < html.size()) {
    const size_t open = html.find('<', at);
    const std::string text = html.substr(at, open == std::string::npos ? std::string::npos : open - at);
    // Text is added before the tag behind it is handled, so the words in front of a closing h1
    // still reach the heading.
    if (heading && skipDepth == 0) *heading += text;
    if (open == std::string::npos) break;
    const size_t close = html.find('>', open);
    if (close == std::string::npos) break;
    const std::string tag = html.substr(open, close - open + 1);
    at = close + 1;
    const bool end = tag.size() > 1 && tag[1] == '/';
    std::string name = tag.substr(end ? 2 : 1);
    // Cutting at a space, slash or bracket gives "br" for "<br/>" and "h2" for "</h2>".
    name = name.substr(0, name.find_first_of(" />"));
    // A depth rather than a flag, so that closing an inner table does not end the outer one.
    if (name == "table") tableDepth += end ? -1 : 1;
    if (!end) {
      const std::string id = AttributeValue(tag, "id");
      if (!id.empty()) markup.ids.insert(id);
    }
    // Without this space "One<br>Two" would read "OneTwo" and match no title.
    if (name == "br" && heading) *heading += ' ';
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && tableDepth == 0) {
      if (!end) {
        markup.headings.emplace_back();
        heading = &markup.headings.back();
      } else {
        heading = nullptr;
      }
    }
    // A note reference inside a heading is no part of its title.
    if (name == "sup" && heading) {
      // Only a superscript whose class contains "-ref" starts skipping; a plain one, as in
      // "x<sup>2</sup>", stays in the title. The test for a positive depth keeps the plain one's
      // closing tag from taking the count below zero.
      if (!end && AttributeValue(tag, "class").find("-ref") != std::string::npos)
        ++skipDepth;
      else if (end && skipDepth > 0)
        --skipDepth;
    }
    if (name == "li" && !end) {
      const std::string id = AttributeValue(tag, "id");
      if (IsNoteId(id)) markup.noteBodies.insert(id);
    }
    // Links of class note-back are left out, so they cannot count as the reference that
    // CheckDocument wants for a note.
    if (name == "a" && !end && AttributeValue(tag, "class") != "note-back") {
      const std::string href = AttributeValue(tag, "href");
      // Drops the hash, so "#fn-3" is stored as "fn-3", the form noteBodies uses.
      if (href.size() > 1 && href[0] == '#' && IsNoteId(href.substr(1)))
        markup.noteReferences.insert(href.substr(1));
    }
  }
  // Entities are decoded first, so that whitespace written as "&#10;" is collapsed too.
  for (std::string &text : markup.headings) text = Collapsed(Unescaped(text));
  return markup;
}

// Running totals for a whole collection: CheckDocument adds to them and does not reset them.
struct Checked {
  size_t headings = 0, notes = 0;
};

// Converts one document and checks its section files; answers what went wrong.
std::vector<std::string> CheckDocument(const fs::path &input, Checked &checked) {
  TempDir out;
  host::JobSettings settings;
  settings.kind = host::OutputKind::kHtml;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  const host::ConversionReport report = host::ConvertToDirectory(BuiltModule(), settings, input, out.path());
  if (report.failure) return {};  // damaged or refused documents have their own tests
  // Titles come from the whole report, so a heading may match a section other than the one whose
  // file holds it. They go through Collapsed just as the headings do, or differing whitespace
  // would look like a fault.
  std::set<std::string> titles;
  for (const host::SectionInfo &section : report.sections) {
    titles.insert(Collapsed(section.title));
    for (const host::SubSectionInfo &sub : section.subsections) titles.insert(Collapsed(sub.title));
  }
  std::vector<std::string> faults;
  const std::string name = input.filename().string();
  for (const host::SectionInfo &section : report.sections) {
    // Each file is scanned by itself, so ids may repeat across files, and a reference in another
    // file does not count.
    const Markup markup = Scan(ReadText(out.path() / section.file));
    checked.headings += markup.headings.size();
    checked.notes += markup.noteBodies.size();
    for (const std::string &heading : markup.headings) {
      if (!titles.count(heading))
        faults.push_back(name + " " + section.file + ": heading \"" + heading + "\" is no section's title");
    }
    // The loop visits every copy, so an id that stands twice gives two faults.
    for (const std::string &id : markup.ids) {
      if (markup.ids.count(id) > 1)
        faults.push_back(name + " " + section.file + ": id " + id + " is not unique");
    }
    for (const std::string &note : markup.noteBodies) {
      if (markup.noteBodies.count(note) > 1)
        faults.push_back(name + " " + section.file + ": note " + note + " written more than once");
      if (!markup.noteReferences.count(note))
        faults.push_back(name + " " + section.file + ": note " + note + " is not referenced in it");
    }
  }
  return faults;
}

void CheckAll(const std::vector<fs::path> &documents) {
  size_t faults = 0;
  Checked checked;
  for (const fs::path &document : documents) {
    for (const std::string &fault : CheckDocument(document, checked)) {
      // Prints the first 50 faults but counts all of them, so the check after the loop still
      // reports the full number.
      if (++faults <= 50) ADD_FAILURE() << fault;
    }
  }
  EXPECT_EQ(faults, 0u);
  std::cout << "checked " << documents.size() << " documents: " << checked.headings << " headings, "
            << checked.notes << " notes\n";
}

std::vector<fs::path> DocxIn(const fs::path &folder) {
  std::vector<fs::path> found;
  std::error_code error;
  // With an error code, a folder that cannot be opened gives an empty list instead of an
  // exception; the callers decide whether that fails or skips.
  for (const auto &entry : fs::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".docx") found.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the order of reports stable.
  std::sort(found.begin(), found.end());
  return found;
}

TEST(CorpusSectionsTest, GeneratedDocuments) {
  TempDir dir;
  // The three documents cover a note before the first heading and one inside a heading, a first
  // heading at level 3, and no heading at all.
  DocxFixture opening;
  opening.Paragraph("Before any heading.")
      .ParagraphWithFootnote("With a note.", "Opening note.")
      .HeadingWithFootnote(1, "First", "Heading note.")
      .Heading(2, "Inner")
      .ParagraphWithFootnote("Inner body.", "Inner note.")
      .Heading(1, "Second")
      .ParagraphWithFootnote("Second body.", "Second note.");
  opening.Write(dir.path() / "opening.docx");
  DocxFixture deepFirst;
  deepFirst.Heading(3, "Deep first").Paragraph("Body.").Heading(1, "Top").Paragraph("Body.");
  deepFirst.Write(dir.path() / "deep-first.docx");
  DocxFixture none;
  none.ParagraphWithFootnote("No heading at all.", "A note.").Paragraph("More.");
  none.Write(dir.path() / "none.docx");
  CheckAll({dir.path() / "opening.docx", dir.path() / "deep-first.docx", dir.path() / "none.docx"});
}

TEST(CorpusSectionsTest, ProjectCorpus) {
  const fs::path corpus = fs::path(SECTEX_TEST_CORPUS) / "docx";
  const std::vector<fs::path> documents = DocxIn(corpus);
  // CheckAll would pass on an empty list, so an empty corpus has to fail here.
  ASSERT_FALSE(documents.empty()) << "no .docx documents in " << corpus;
  CheckAll(documents);
}

TEST(CorpusSectionsTest, SharedCorpus) {
  const char *root = std::getenv("SECTEX_CORPUS");
  if (!root || !*root) GTEST_SKIP() << "SECTEX_CORPUS is not set: the shared corpus is not checked";
  const std::vector<fs::path> documents = DocxIn(fs::path(root) / "docx");
  if (documents.empty()) GTEST_SKIP() << "no .docx documents in " << root << "/docx";
  CheckAll(documents);
}

}  // namespace
}  // namespace sectex::test
