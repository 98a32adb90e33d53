// The PDF reader on documents the tests write: what each construct of a
// page becomes, the refused and damaged inputs, the memory budget and
// cancellation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/readers/pdf/pdf_builder.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace pdf_test {
namespace {

using docx_test::DumpLines;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// The stream as paragraphs: each paragraph's text, after "#N " for the
// outline entry it is the heading of, "* " for a list item, "[b]" where
// bold text starts and "[size N]" where the font size changes.
std::vector<std::string> Paragraphs(const std::vector<uint8_t> &tokens, bool marks = false) {
  // Text gathers in current until an "end" line closes the paragraph. lastSize outlives the
  // paragraph, so a size is noted only where it differs from the one before, even across
  // paragraphs.
  std::vector<std::string> paragraphs;
  std::string current;
  std::string lastSize;
  for (const std::string &line : DumpLines(tokens)) {
    if (line.rfind("text \"", 0) == 0) {
      // Cuts the six characters of the opening and the closing quote: the 11 characters of text
      // "Name" leave 11 - 7 = 4, the word itself.
      current += line.substr(6, line.size() - 7);
    } else if (line.rfind("select ", 0) == 0) {
      current += "#" + line.substr(7) + " ";
    } else if (line.rfind("list ", 0) == 0) {
      current += "* ";
    } else if (marks && line == "+b") {
      current += "[b]";
    } else if (marks && line.rfind("font ", 0) == 0) {
      // The size is the last word of the font line. It is noted only when marks is set, so that
      // the other tests can compare bare text.
      const std::string size = line.substr(line.rfind(' ') + 1);
      if (size != lastSize) current += "[size " + size + "]";
      lastSize = size;
    } else if (line == "end") {
      paragraphs.push_back(current);
      current.clear();
    }
  }
  return paragraphs;
}

// The outcome of opening and of reading. When begin is not 0, nothing was read and stream keeps
// its defaults.
struct Read {
  int32_t begin = 0;
  StreamResult stream;
};

// Opens the bytes in a session of its own and reads them to the end if opening worked. The session
// is gone on return, so tests that ask for names or properties hold their own. The chunk check
// sits here so that the callers need not repeat it.
Read ReadDocument(const std::string &bytes, const SxReaderSettings *settings = nullptr,
                  sx_word budgetMiB = 0) {
  ReaderSession session(budgetMiB, settings);
  Read read;
  read.begin = session.BeginBytes(bytes);
  if (read.begin == 0) {
    read.stream = session.ReadAll();
    EXPECT_EQ(read.stream.chunkProblem, "");
  }
  return read;
}

// Compares whole paragraphs, prefixes included: "Chapter One" does not match "#1 Chapter One".
bool Contains(const std::vector<std::string> &paragraphs, const std::string &text) {
  for (const std::string &paragraph : paragraphs) {
    if (paragraph == text) return true;
  }
  return false;
}

// Each paragraph ends in a line break, so a search can ask for a paragraph that consists of one
// word, such as "\n1\n", and not find the digit inside other text.
std::string Joined(const std::vector<std::string> &paragraphs) {
  std::string all;
  for (const std::string &paragraph : paragraphs) all += paragraph + "\n";
  return all;
}

// A page of body lines at the left margin with the default pitch: three lines from 100 lie at 100,
// 114 and 128.
Page Body(const std::string &prefix, int lines, float y = 100) {
  return Page{BodyLines(prefix, lines, 72, y), {}};
}

// --- layout ---

TEST(PdfLayout, PagesBecomeParagraphsInReadingOrder) {
  // All layouts run through the same loop below. Expected paragraphs may have others between them,
  // while the absent strings are searched for anywhere in the joined text.
  struct Case {
    const char *name;
    Document document;
    std::vector<std::string> expected;  // every one of these paragraphs, in this order
    std::vector<std::string> absent;    // text no paragraph may hold
  };
  Document twoColumns;
  {
    // Drawn row by row, left and right interleaved: the reader still reads
    // the left column to its end first.
    Page page;
    page.texts.push_back(Text{72, 60, "A Title Across Both Columns Of The Page", 11});
    // Ten rows, each with two texts on the same baseline. Reading straight across would give "left
    // words number 1 here right words number 1 here", which the expected paragraphs rule out.
    for (int i = 0; i < 10; ++i) {
      const float y = 100 + 14 * static_cast<float>(i);
      page.texts.push_back(Text{72, y, "left words number " + std::to_string(i + 1) + " here"});
      page.texts.push_back(Text{320, y, "right words number " + std::to_string(i + 1) + " here"});
    }
    twoColumns.pages.push_back(page);
  }
  // Builds the two expected column paragraphs: the ten lines of a side joined by single spaces,
  // with none before the first.
  std::string left, right;
  for (int i = 1; i <= 10; ++i) {
    left += std::string(i > 1 ? " " : "") + "left words number " + std::to_string(i) + " here";
    right += std::string(i > 1 ? " " : "") + "right words number " + std::to_string(i) + " here";
  }
  // Four pages share the header at height 40 and carry a changing number at height 760. The body
  // prefix differs from page to page, so the header is the only text that repeats exactly.
  Document running;
  for (int i = 0; i < 4; ++i) {
    Page page = Body("Body" + std::to_string(i + 1), 3);
    page.texts.push_back(Text{72, 40, "ACME Quarterly Report", 9});
    page.texts.push_back(Text{300, 760, std::to_string(i + 1), 9});
    running.pages.push_back(page);
  }
  // Two hyphens at line ends with opposite results. "exam-" before a small letter is joined to
  // "example", while "well-" before the capital of "Known" keeps its hyphen and is followed by a
  // space.
  Document hyphens;
  hyphens.pages.push_back(Page{{Text{72, 100, "The words of this line are an exam-"},
                                Text{72, 114, "ple of a hyphenated word and a well-"},
                                Text{72, 128, "Known name that keeps its hyphen."}},
                               {}});
  // Two different signs of a new paragraph. The second starts after a gap of 36 points where lines
  // are 14 apart. The third follows at the usual 14, so only its first line's indent, 90 against
  // 72, sets it off.
  Document spacing;
  spacing.pages.push_back(Page{
      {Text{72, 100, "First paragraph starts on this line and"}, Text{72, 114, "ends on this line."},
       Text{72, 150, "Second paragraph after a gap, running on"}, Text{72, 164, "to its second line."},
       Text{90, 178, "Third paragraph indented at its first line"}, Text{72, 192, "and back at the margin."}},
      {}});
  // The lines are evenly spaced and share one margin, so the labels alone can split them. Dash,
  // "1." and "2)" must all be recognised, and the label must leave the paragraph's text.
  Document lists;
  lists.pages.push_back(
      Page{{Text{72, 100, "Things to bring:"}, Text{72, 114, "- a tent for the night"},
            Text{72, 128, "- a lamp"}, Text{72, 142, "1. first step"}, Text{72, 156, "2) second step"}},
           {}});
  const Case cases[] = {
      {"two columns", twoColumns, {"A Title Across Both Columns Of The Page", left, right}, {}},
      {"running headers and page numbers",
       running,
       {"Body1 line 1 goes on with words Body1 line 2 goes on with words Body1 line 3 goes on with words"},
       {"ACME", "\n1\n", "\n2\n"}},
      {"hyphenation",
       hyphens,
       {"The words of this line are an example of a hyphenated word and a well- Known name that keeps its "
        "hyphen."},
       {}},
      {"spacing and indents",
       spacing,
       {"First paragraph starts on this line and ends on this line.",
        "Second paragraph after a gap, running on to its second line.",
        "Third paragraph indented at its first line and back at the margin."},
       {}},
      {"lists",
       lists,
       {"Things to bring:", "* a tent for the night", "* a lamp", "* first step", "* second step"},
       {}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    const Read read = ReadDocument(BuildPdf(test.document));
    ASSERT_EQ(read.begin, 0);
    ASSERT_EQ(read.stream.error, 0);
    const std::vector<std::string> paragraphs = Paragraphs(read.stream.tokens);
    // The position carries over from one expected paragraph to the next, which is what checks the
    // order. Once one is missing, it stays at the end and the paragraphs after it are reported
    // too.
    size_t at = 0;
    for (const std::string &expected : test.expected) {
      while (at < paragraphs.size() && paragraphs[at] != expected) ++at;
      EXPECT_LT(at, paragraphs.size()) << "missing or out of order: " << expected << "\n"
                                       << Joined(paragraphs);
    }
    // The line break in front lets a pattern such as "\n1\n" match the very first paragraph as
    // well.
    const std::string all = "\n" + Joined(paragraphs);
    for (const std::string &absent : test.absent) {
      EXPECT_EQ(all.find(absent), std::string::npos) << absent << "\n" << all;
    }
  }
}

// Reads the list lines of the dump themselves, because Paragraphs reduces them to a star. The
// quotes in the searches make sure that the whole label was kept, "3." and not just the digit.
TEST(PdfLayout, ListItemsCarryTheirLabelsAndNumbers) {
  Document lists;
  lists.pages.push_back(
      Page{{Text{72, 100, "- a tent"}, Text{72, 114, "3. third"}, Text{72, 128, "b) second"}}, {}});
  const Read read = ReadDocument(BuildPdf(lists));
  ASSERT_EQ(read.begin, 0);
  std::vector<std::string> items;
  for (const std::string &line : DumpLines(read.stream.tokens)) {
    if (line.rfind("list ", 0) == 0) items.push_back(line);
  }
  // Fatal, since the lines below index three items.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_NE(items[0].find("bullet"), std::string::npos) << items[0];
  EXPECT_NE(items[0].find("\"-\""), std::string::npos) << items[0];
  EXPECT_NE(items[1].find("\"3.\""), std::string::npos) << items[1];
  EXPECT_NE(items[1].find("ordered"), std::string::npos) << items[1];
  EXPECT_NE(items[2].find("\"b)\""), std::string::npos) << items[2];
}

// --- headings ---

TEST(PdfHeadings, OutlineEntriesSelectTheLineTheyLeadTo) {
  // Each entry's height lies a little above the baseline of its heading: 88 for 100, 285 for 300
  // and 328 for 340. The reader has to pick the line that follows the place, not one that lies
  // exactly on it.
  Document document;
  Page first = Body("Intro", 4, 140);
  first.texts.push_back(Text{72, 100, "Chapter One", 16, true});
  // Body text from 100 to 128, ahead of the heading at 300. It shows that the chapter starts at
  // its line and not at the top of the page.
  Page second = Body("Before", 3, 100);
  second.texts.push_back(Text{72, 300, "Chapter Two", 16, true});
  second.texts.push_back(Text{72, 340, "Part of chapter two", 13, true});
  for (Text &line : BodyLines("After", 3, 72, 370)) second.texts.push_back(line);
  document.pages = {first, second};
  document.outline = {
      {"Chapter One", 0, 88, 0}, {"Chapter Two", 1, 285, 0}, {"Part of chapter two", 1, 328, 1}};
  const Read read = ReadDocument(BuildPdf(document));
  ASSERT_EQ(read.begin, 0);
  const std::vector<std::string> lines = DumpLines(read.stream.tokens);
  // The entries come first, with their levels.
  ASSERT_GE(lines.size(), 4u);
  // The entries begin at index 1 of the dump, in outline order with their levels.
  EXPECT_EQ(lines[1], "entry 0 \"Chapter One\"");
  EXPECT_EQ(lines[2], "entry 0 \"Chapter Two\"");
  EXPECT_EQ(lines[3], "entry 1 \"Part of chapter two\"");
  const std::vector<std::string> paragraphs = Paragraphs(read.stream.tokens);
  // The number after the sign counts entries from 1 across all levels, so the nested third entry
  // is #3 and not the first part of #2.
  EXPECT_TRUE(Contains(paragraphs, "#1 Chapter One")) << Joined(paragraphs);
  EXPECT_TRUE(Contains(paragraphs, "#2 Chapter Two")) << Joined(paragraphs);
  EXPECT_TRUE(Contains(paragraphs, "#3 Part of chapter two")) << Joined(paragraphs);
  // The body before the second chapter on its page stays in the first.
  const std::string all = Joined(paragraphs);
  EXPECT_LT(all.find("Before line 3"), all.find("#2 Chapter Two"));
  EXPECT_LT(all.find("#3 Part"), all.find("After line 1"));
}

// The tree and the outline contradict each other here, and only the headings from the tree may
// appear. The four texts carry the ids 0 to 3, and the tags name the same ids.
TEST(PdfHeadings, TheStructureTreeIsTrustedBeforeTheOutline) {
  Document document;
  Page page;
  page.texts = {
      Text{72, 100, "Tagged Chapter", 16, true, 0}, Text{72, 130, "Body text of the chapter.", 11, false, 1},
      Text{72, 170, "Mapped Part", 13, true, 2}, Text{72, 200, "Body text of the part.", 11, false, 3}};
  document.pages = {page};
  document.structure = {{"H1", 0, 0, {}}, {"P", 0, 1, {}}, {"Teil", 0, 2, {}}, {"P", 0, 3, {}}};
  // "Teil" is no standard type. Through this map it counts as H2, which gives the "outline 2"
  // expected below.
  document.roleMap = {{"Teil", "H2"}};
  // A decoy that points just above the body line at 200. If the outline were used, an entry or a
  // select line would turn up in the kept lines.
  document.outline = {{"Elsewhere", 0, 195, 0}};
  const Read read = ReadDocument(BuildPdf(document));
  ASSERT_EQ(read.begin, 0);
  std::vector<std::string> kept;
  // Keeps the marks of both sources of headings, so the exact comparison below also proves that
  // the outline left no trace.
  for (const std::string &line : DumpLines(read.stream.tokens)) {
    if (line.rfind("outline", 0) == 0 || line.rfind("entry", 0) == 0 || line.rfind("select", 0) == 0 ||
        line.rfind("text", 0) == 0) {
      kept.push_back(line);
    }
  }
  const std::vector<std::string> expected = {
      "outline 1", "text \"Tagged Chapter\"", "text \"Body text of the chapter.\"",
      "outline 2", "text \"Mapped Part\"",    "text \"Body text of the part.\""};
  EXPECT_EQ(kept, expected);
}

// The table's tokens and texts, and the texts around it, in stream order.
std::vector<std::string> TableView(const std::vector<uint8_t> &tokens) {
  // The filter takes lines by their beginning, so "row" covers "row header" too. Paragraph ends
  // and formatting are dropped, which keeps the expected lists to structure and text.
  std::vector<std::string> kept;
  for (const std::string &line : DumpLines(tokens)) {
    if (line.rfind("table", 0) == 0 || line.rfind("row", 0) == 0 || line.rfind("cell", 0) == 0 ||
        line == "/row" || line.rfind("text", 0) == 0 || line.rfind("region", 0) == 0) {
      kept.push_back(line);
    }
  }
  return kept;
}

// Runs the same table twice, once with standard type names and once with invented ones that reach
// the standard types through the role map. Both must give identical tokens.
TEST(PdfTables, TheStructureTreesTablesBecomeTableTokens) {
  // Despite its name it makes any leaf tag, the paragraphs around the table included. Spans keep
  // their default of 1.
  const auto cell = [](const char *type, int page, int mcid) { return Tag{type, page, mcid, {}}; };
  // Page 1: a paragraph, a header row and a row; the last row starts at
  // the page's foot and goes on at the top of page 2, then a paragraph.
  Page first;
  // Content ids start again at 0 on each page, so a piece of text is identified by page and id
  // together. Id 0 is the opening paragraph on the first page and the rest of the split cell on
  // the second.
  first.texts = {Text{72, 100, "Before the table.", 11, false, 0},
                 Text{72, 150, "Name", 11, true, 1},
                 Text{300, 150, "Value", 11, true, 2},
                 Text{72, 170, "alpha", 11, false, 3},
                 Text{300, 170, "one", 11, false, 4},
                 Text{72, 700, "gamma starts", 11, false, 5}};
  Page second;
  second.texts = {Text{72, 80, "and ends", 11, false, 0}, Text{300, 80, "three", 11, false, 1},
                  Text{72, 140, "After the table.", 11, false, 2}};
  struct Case {
    const char *name;
    std::map<std::string, std::string> roleMap;
    std::vector<std::string> expected;
  };
  // Two columns and three rows. The last row crosses the page break, yet its first cell must come
  // out as one text, "gamma starts and ends", and the table must not be closed and opened again in
  // between.
  const std::vector<std::string> table = {"text \"Before the table.\"",
                                          "region enter",
                                          "table start 2",
                                          "row header",
                                          "cell 1",
                                          "text \"Name\"",
                                          "cell 1",
                                          "text \"Value\"",
                                          "/row",
                                          "row",
                                          "cell 1",
                                          "text \"alpha\"",
                                          "cell 1",
                                          "text \"one\"",
                                          "/row",
                                          "row",
                                          "cell 1",
                                          "text \"gamma starts and ends\"",
                                          "cell 1",
                                          "text \"three\"",
                                          "/row",
                                          "table end",
                                          "region leave",
                                          "text \"After the table.\""};
  const std::vector<Case> cases = {
      {"standard types", {}, table},
      {"types through the role map",
       {{"Grid", "Table"}, {"Line", "TR"}, {"Head", "TH"}, {"Box", "TD"}},
       table},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A case with a role map uses the invented names for every table tag. The paragraphs keep the
    // standard P in both cases.
    const bool mapped = !c.roleMap.empty();
    const auto type = [&](const char *standard, const char *own) {
      return std::string(mapped ? own : standard);
    };
    // The 0 in the id's place has no effect: a tag with kids is written with them in place of its
    // marked content.
    Tag row1{type("TR", "Line"), 0, 0, {}};
    // The pointer from c_str() has to last only until the call returns, because the tag keeps a
    // string of its own.
    row1.kids = {cell(type("TH", "Head").c_str(), 0, 1), cell(type("TH", "Head").c_str(), 0, 2)};
    Tag row2{type("TR", "Line"), 0, 0, {}};
    row2.kids = {cell(type("TD", "Box").c_str(), 0, 3), cell(type("TD", "Box").c_str(), 0, 4)};
    Tag across{type("TD", "Box"), 0, 0, {}};
    across.kids = {cell("P", 0, 5), cell("P", 1, 0)};  // one cell on two pages
    Tag row3{type("TR", "Line"), 0, 0, {}};
    row3.kids = {across, cell(type("TD", "Box").c_str(), 1, 1)};
    Tag grid{type("Table", "Grid"), 0, 0, {}};
    grid.kids = {row1, row2, row3};
    Document document;
    document.pages = {first, second};
    document.structure = {cell("P", 0, 0), grid, cell("P", 1, 2)};
    document.roleMap = c.roleMap;
    const Read read = ReadDocument(BuildPdf(document));
    ASSERT_EQ(read.begin, 0);
    EXPECT_EQ(TableView(read.stream.tokens), c.expected);
  }
}

// Row and column spans together, plus a row that is too short. The widest row sets the table's
// width: 2 + 1 = 3 columns.
TEST(PdfTables, SpannedCellsCoverTheCellsBelowAndBeside) {
  // | wide (2 columns, 2 rows) | c |
  // | (covered)                | d |
  // | e |                           (a short row, filled up)
  Page page;
  page.texts = {Text{72, 100, "wide", 11, false, 0}, Text{400, 100, "c", 11, false, 1},
                Text{400, 120, "d", 11, false, 2}, Text{72, 140, "e", 11, false, 3}};
  // The last two numbers are columns and rows, both 2. The middle row below therefore lists only
  // the cell d, as its first two columns are taken.
  Tag wide{"TD", 0, 0, {}, 2, 2};
  Tag top{"TR", 0, 0, {wide, Tag{"TD", 0, 1, {}, 1, 1}}, 1, 1};
  Tag middle{"TR", 0, 0, {Tag{"TD", 0, 2, {}, 1, 1}}, 1, 1};
  Tag bottom{"TR", 0, 0, {Tag{"TD", 0, 3, {}, 1, 1}}, 1, 1};
  Document document;
  document.pages = {page};
  document.structure = {Tag{"Table", 0, 0, {top, middle, bottom}, 1, 1}};
  const Read read = ReadDocument(BuildPdf(document));
  ASSERT_EQ(read.begin, 0);
  // The spanning cell opens as "cell 2 rows 2" and shows up again in the next row as "cell 2 rows
  // 0", the mark of a covered place. The last row has one cell of its own and gets two empty ones
  // to reach three columns.
  const std::vector<std::string> expected = {
      "region enter", "table start 3", "row",         "cell 2 rows 2", "text \"wide\"", "cell 1",
      "text \"c\"",   "/row",          "row",         "cell 2 rows 0", "cell 1",        "text \"d\"",
      "/row",         "row",           "cell 1",      "text \"e\"",    "cell 1",        "cell 1",
      "/row",         "table end",     "region leave"};
  EXPECT_EQ(TableView(read.stream.tokens), expected);
}

// Two texts on one baseline look like a table row, but the tree holds only a paragraph with id 0
// and never mentions id 1. No table token may appear, and the text outside the tree must still be
// there.
TEST(PdfTables, WithoutTheTreesTablesCellsAreReadAsLines) {
  // Cells whose marked content the tree does not reach stay in the flow.
  Page page;
  page.texts = {Text{72, 100, "Name", 11, false, 0}, Text{300, 100, "Value", 11, false, 1}};
  Document document;
  document.pages = {page};
  document.structure = {Tag{"P", 0, 0, {}}};
  const Read read = ReadDocument(BuildPdf(document));
  ASSERT_EQ(read.begin, 0);
  // The space after "Name" stands for the wide gap, which shows that both texts were read as one
  // line.
  const std::vector<std::string> expected = {"text \"Name \"", "text \"Value\""};
  EXPECT_EQ(TableView(read.stream.tokens), expected);
}

TEST(PdfHeadings, WithoutAnOutlineTheFormattingTokensCarrySizeAndWeight) {
  Document document;
  Page page = Body("Body", 3, 140);
  page.texts.push_back(Text{72, 100, "A Big Bold Heading", 18, true});
  document.pages = {page};
  const Read read = ReadDocument(BuildPdf(document));
  ASSERT_EQ(read.begin, 0);
  // Marks are switched on here, because size and weight are the only signs of a heading that
  // remain without an outline or a tree.
  const std::vector<std::string> paragraphs = Paragraphs(read.stream.tokens, true);
  ASSERT_GE(paragraphs.size(), 2u);
  // The dump shows a size as minus twice its points: 18 becomes -36 and 11 becomes -22.
  EXPECT_EQ(paragraphs[0], "[size -36][b]A Big Bold Heading");
  // Only the beginning is compared. The missing "[b]" matters: the heading's bold must end before
  // the body starts.
  EXPECT_EQ(paragraphs[1].rfind("[size -22]Body line 1", 0), 0u) << paragraphs[1];
}

// --- links and information ---

TEST(PdfLinks, AddressesThroughTheAllowListAndPlacesAsTargets) {
  Document document;
  Page first{
      {Text{72, 100, "Visit example now"}, Text{72, 130, "Run script here"}, Text{72, 160, "See page two"}},
      {}};
  // Each rectangle surrounds the baseline of one text, for example 90 to 104 around 100. The three
  // links cover an allowed address, a scheme that must be refused and a place on the second page
  // at height 200.
  first.links = {Link{72, 90, 200, 104, "https://example.com/a", -1, 0},
                 Link{72, 120, 200, 134, "javascript:alert(1)", -1, 0}, Link{72, 150, 200, 164, "", 1, 200}};
  Page second = Body("Second", 2, 100);
  // The baseline lies 14 points below the link's height, so the target has to be attached to the
  // line that follows the place.
  second.texts.push_back(Text{72, 214, "The place the link leads to"});
  document.pages = {first, second};
  // The session stays open for the whole test, since link names are looked up by id after the
  // stream has been read.
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(BuildPdf(document)), 0);
  const StreamResult stream = session.ReadAll();
  ASSERT_EQ(stream.error, 0);
  std::vector<int> links;
  std::vector<std::string> targets;
  for (const std::string &line : DumpLines(stream.tokens)) {
    int id = 0;
    // Counts only lines where a number follows the word, which is the id to look up.
    if (std::sscanf(line.c_str(), "link %d", &id) == 1) links.push_back(id);
    if (line.rfind("target ", 0) == 0) targets.push_back(line);
  }
  ASSERT_EQ(links.size(), 2u);  // the script is no link
  EXPECT_EQ(session.Name(links[0]), "https://example.com/a");
  // The name counts pages from 1, while the link's description counts from 0: page 1 at height 200
  // becomes "#page2-200".
  EXPECT_EQ(session.Name(links[1]), "#page2-200");
  ASSERT_EQ(targets.size(), 1u);
  // The target carries the same id as the link that leads to it. This shared number is what ties
  // the two ends together.
  EXPECT_EQ(targets[0], "target " + std::to_string(links[1]) + " \"page2-200\"");
  const std::string all = Joined(Paragraphs(stream.tokens));
  // Refusing the address must not cost the text beneath it.
  EXPECT_NE(all.find("Run script here"), std::string::npos);
}

// Properties are asked for right after opening, without reading the stream first.
TEST(PdfInformation, InfoDictionaryAndLanguage) {
  Document document;
  document.pages = {Body("Body", 1)};
  // Dates are converted to the ISO form and keep their precision. The full one becomes
  // 2015-01-02T03:04:05+01:00, and "D:2016" stays a bare year with no month or day made up.
  document.info = {{"Title", "A Report"},
                   {"Author", "Ann Author"},
                   {"CreationDate", "D:20150102030405+01'00'"},
                   {"ModDate", "D:2016"}};
  document.language = "de-CH";
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(BuildPdf(document)), 0);
  EXPECT_EQ(session.Property("title"), "A Report");
  EXPECT_EQ(session.Property("author"), "Ann Author");
  EXPECT_EQ(session.Property("created"), "2015-01-02T03:04:05+01:00");
  EXPECT_EQ(session.Property("modified"), "2016");
  EXPECT_EQ(session.Property("language"), "de-CH");
}

// The rdf:Description start tag is left open before the inserted part. A caller can therefore add
// attributes first, but has to close the tag itself, which is why each description passed in
// contains a > before its first element.
std::string XmpPacket(const std::string &description) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"" +
         description + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

TEST(PdfInformation, XmpFillsWhatTheInfoDictionaryLacks) {
  // Mixes the forms a packet may use: the change date is an attribute, the creation date an
  // element. The title marked x-default must win although the French one comes first, both
  // creators are joined with a semicolon, and of two languages the first counts.
  const std::string full = XmpPacket(
      " xmp:ModifyDate=\"2021-06-07T08:09:10Z\">"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"fr\">Un rapport</rdf:li>"
      "<rdf:li xml:lang=\"x-default\">A Packet Title</rdf:li></rdf:Alt></dc:title>"
      "<dc:creator><rdf:Seq><rdf:li>Ann Author</rdf:li><rdf:li>Bo Writer</rdf:li></rdf:Seq></dc:creator>"
      "<dc:language><rdf:Bag><rdf:li>en-GB</rdf:li><rdf:li>fr</rdf:li></rdf:Bag></dc:language>"
      "<xmp:CreateDate>2020-01-02T03:04:05+01:00</xmp:CreateDate>");
  // The map lists only the properties a case cares about; others are not checked.
  struct Case {
    const char *name;
    std::map<std::string, std::string> info;
    std::string language;
    std::string xmp;
    std::map<std::string, std::string> expected;  // property -> value, "<none>" for absent
  };
  // The first two cases read the same packet, so their differences come from the dictionary and
  // the catalogue's language. The bad packets each show a limit to the damage: a wrong date
  // doesn't take the title with it, and a broken packet leaves the dictionary's author alone. The
  // last one is well formed but followed by 1 << 20 spaces, so its size alone keeps it from being
  // read.
  const std::vector<Case> cases = {
      {"the packet alone",
       {},
       "",
       full,
       {{"title", "A Packet Title"},
        {"author", "Ann Author; Bo Writer"},
        {"created", "2020-01-02T03:04:05+01:00"},
        {"modified", "2021-06-07T08:09:10Z"},
        {"language", "en-GB"}}},
      {"the dictionary wins where it has a value",
       {{"Title", "Dictionary Title"}, {"CreationDate", "D:2015"}},
       "de",
       full,
       {{"title", "Dictionary Title"},
        {"author", "Ann Author; Bo Writer"},
        {"created", "2015"},
        {"modified", "2021-06-07T08:09:10Z"},
        {"language", "de"}}},
      {"a date that is not one is left out",
       {},
       "",
       XmpPacket("><xmp:CreateDate>yesterday</xmp:CreateDate><dc:title>Plain</dc:title>"),
       {{"created", "<none>"}, {"title", "Plain"}}},
      {"a packet that is not XML loses only itself",
       {{"Author", "Ann Author"}},
       "",
       "<x:xmpmeta><dc:title>unclosed",
       {{"author", "Ann Author"}, {"title", "<none>"}}},
      {"a packet with entity declarations is refused",
       {},
       "",
       "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>" + XmpPacket("><dc:title>&a;</dc:title>"),
       {{"title", "<none>"}}},
      {"a packet over the bound is not read",
       {},
       "",
       XmpPacket("><dc:title>Big</dc:title>") + std::string(size_t{1} << 20, ' '),
       {{"title", "<none>"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Document document;
    document.pages = {Body("Body", 1)};
    document.info = c.info;
    document.language = c.language;
    document.xmp = c.xmp;
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(BuildPdf(document)), 0);
    for (const auto &[property, value] : c.expected)
      EXPECT_EQ(session.Property(property.c_str()), value) << property;
    // Reads the text in every case, so a refused or broken packet is also shown not to harm the
    // pages.
    std::vector<std::string> paragraphs = Paragraphs(session.ReadAll().tokens);
    EXPECT_TRUE(Contains(paragraphs, "Body line 1 goes on with words")) << Joined(paragraphs);
  }
}

// The count must be exactly three. Dropping the empty page would give two and shift whatever
// follows it.
TEST(PdfPages, APageWithoutTextStandsAsAnEmptyParagraph) {
  Document document;
  document.pages = {Body("First", 1), Page{}, Body("Third", 1)};
  const Read read = ReadDocument(BuildPdf(document));
  ASSERT_EQ(read.begin, 0);
  const std::vector<std::string> paragraphs = Paragraphs(read.stream.tokens);
  ASSERT_EQ(paragraphs.size(), 3u) << Joined(paragraphs);
  EXPECT_EQ(paragraphs[1], "");
}

// --- bad input ---

std::string Minimal() {
  Document document;
  document.pages = {Body("Body", 2)};
  return BuildPdf(document);
}

// A qpdf command over the minimal document; empty when qpdf is missing.
std::string Qpdf(const std::vector<std::string> &arguments) {
  // The process id in both names keeps test runs at the same time from overwriting each other's
  // files.
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string in = (folder / ("pdf_test_in_" + std::to_string(::getpid()) + ".pdf")).string();
  const std::string out = (folder / ("pdf_test_out_" + std::to_string(::getpid()) + ".pdf")).string();
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command reads the file.
  std::ofstream(in, std::ios::binary) << Minimal();
  std::string command = "qpdf";
  // Single quotes let an empty argument through as an empty password instead of losing it. The
  // arguments themselves must not contain a single quote.
  for (const std::string &argument : arguments) command += " '" + argument + "'";
  command += " -- '" + in + "' '" + out + "' 2>/dev/null";
  std::string bytes;
  // A missing program and a failed run both give a status other than 0, so bytes stays empty and
  // the caller skips its test.
  if (std::system(command.c_str()) == 0) {
    std::ifstream file(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), {});
  }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return bytes;
}

// Damage that leaves the objects readable must be repaired, and input without a document must be
// refused. A code of 0 in the table means the text has to come out.
TEST(PdfBadInput, RefusedAndRepairedDocuments) {
  const std::string good = Minimal();
  // Cuts at the first "xref", which removes the table, the trailer and the final offset together.
  // The objects before it stay whole.
  std::string noXref = good.substr(0, good.find("xref"));
  std::string badOffsets = good;
  // "startxref" and its line break are 10 characters, so this overwrites the first two digits of
  // the offset. The length stays the same and only the place it names changes.
  badOffsets.replace(badOffsets.find("startxref\n") + 10, 2, "99");
  struct Case {
    const char *name;
    std::string bytes;
    int32_t code;
  };
  const Case cases[] = {
      {"empty", "", SX_RERR_PDF_DAMAGED},
      {"not a PDF", "PK\3\4 not a PDF at all", SX_RERR_PDF_DAMAGED},
      {"header only", "%PDF-1.7\n", SX_RERR_PDF_DAMAGED},
      {"no cross-reference table: repaired", noXref, 0},
      {"wrong cross-reference offset: repaired", badOffsets, 0},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    ReaderSession session;
    const int32_t begin = session.BeginBytes(test.bytes);
    // A refusal while opening must also be what LastError reports. A repaired document that failed
    // to open would end up here too, and the comparison with 0 would catch it.
    if (begin != 0) {
      EXPECT_EQ(begin, test.code);
      EXPECT_EQ(session.LastError(), test.code);
      continue;
    }
    const StreamResult stream = session.ReadAll();
    EXPECT_EQ(stream.error, test.code);
    if (test.code == 0) {
      EXPECT_NE(Joined(Paragraphs(stream.tokens)).find("Body line 2"), std::string::npos);
    }
  }
}

TEST(PdfBadInput, PasswordsOpenWhatTheyShould) {
  // The arguments after --encrypt are the user password, the owner password and the key length.
  // The second document has an empty user password, so it opens without one but is still
  // encrypted.
  const std::string locked = Qpdf({"--encrypt", "secret", "owner", "256"});
  const std::string openToAll = Qpdf({"--encrypt", "", "owner", "256"});
  if (locked.empty() || openToAll.empty())
    GTEST_SKIP() << "SKIPPED LOUDLY: qpdf is not installed (scripts/setup.sh --test)";
  struct Case {
    const char *name;
    const std::string *bytes;
    const char *password;
    int32_t code;
  };
  // A wrong password must give the same code as a missing one, and either of the two real
  // passwords must open the document.
  const Case cases[] = {
      {"empty user password, none given", &openToAll, nullptr, 0},
      {"needs one, none given", &locked, nullptr, SX_RERR_NEEDS_PASSWORD},
      {"needs one, a wrong one given", &locked, "guess", SX_RERR_NEEDS_PASSWORD},
      {"needs one, the user password given", &locked, "secret", 0},
      {"needs one, the owner password given", &locked, "owner", 0},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    // The braces zero every setting first. A null password stands for none given, which the first
    // two cases use.
    SxReaderSettings settings{};
    settings.comments = 1;
    settings.password = test.password;
    const Read read = ReadDocument(*test.bytes, &settings);
    EXPECT_EQ(read.begin, test.code);
    if (test.code == 0) {
      EXPECT_NE(Joined(Paragraphs(read.stream.tokens)).find("Body line 1"), std::string::npos);
    }
  }
}

// Deflated zeros: a few kilobytes that inflate to size bytes.
std::string DeflatedZeros(size_t size) {
  // compressBound gives the worst case, so the buffer is large enough for whatever compress2
  // writes. The call then replaces length by the real size, and the resize cuts off the unused
  // rest.
  const std::string zeros(size, '\0');
  uLongf length = compressBound(static_cast<uLong>(size));
  std::string out(length, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &length,
                      reinterpret_cast<const Bytef *>(zeros.data()), static_cast<uLong>(size), 9),
            Z_OK);
  out.resize(length);
  return out;
}

// The same file is read under two budgets. The font inflates to 64 MiB, which can't fit in 16 but
// does fit in 512, so the budget alone decides between refusal and success.
TEST(PdfBadInput, AnEmbeddedFontThatInflatesLikeABombIsRefused) {
  Document document;
  document.pages = {Body("Body", 2)};
  document.deflatedFontFile = DeflatedZeros(size_t{64} << 20);
  const std::string bytes = BuildPdf(document);
  // Makes sure that the file itself is far below the small budget, so the refusal can only come
  // from what the font inflates to.
  ASSERT_LT(bytes.size(), size_t{1} << 20);
  const Read tight = ReadDocument(bytes, nullptr, 16);
  // The limit may be hit while opening or while reading, and either place is accepted.
  EXPECT_EQ(tight.begin == 0 ? tight.stream.error : tight.begin, SX_RERR_PDF_OVER_LIMIT);
  // Within a budget that holds it, the font is only a font the library cannot use.
  const Read ample = ReadDocument(bytes, nullptr, 512);
  EXPECT_EQ(ample.begin, 0);
  EXPECT_EQ(ample.stream.error, 0);
}

// Which of the budgets are enough is left open, as that may shift with the library. What is fixed
// is the way a small one fails: with the limit's own code and no other.
TEST(PdfBadInput, EveryBudgetEndsInTextOrACleanRefusal) {
  Document document;
  document.pages = {Body("Body", 30), Body("More", 30)};
  document.outline = {{"More", 1, 90, 0}};
  const std::string bytes = BuildPdf(document);
  for (const sx_word budget : {1, 2, 3, 4, 6, 8, 16}) {
    SCOPED_TRACE(budget);
    const Read read = ReadDocument(bytes, nullptr, budget);
    const int32_t code = read.begin ? read.begin : read.stream.error;
    EXPECT_TRUE(code == 0 || code == SX_RERR_PDF_OVER_LIMIT) << code;
  }
}

// --- cancellation ---

std::atomic<int> cancelAfter{0};
// Lowers the counter before testing it: at 3, three asks pass and the fourth cancels; at 0, the
// first one does. The counter goes on falling, so the answer stays "cancel" until a test sets it
// anew.
int32_t CancelLater(sx_word *) { return --cancelAfter < 0 ? 1 : 0; }

TEST(PdfCancel, AReadAfterTheCancelFailsAndStaysFailed) {
  Document document;
  // 40 pages of 40 lines, long enough that the read is still running when the latest of the three
  // cancels arrives.
  for (int i = 0; i < 40; ++i) document.pages.push_back(Body("Page" + std::to_string(i), 40));
  const std::string bytes = BuildPdf(document);
  for (const int checks : {0, 3, 20}) {
    SCOPED_TRACE(checks);
    // A count this high never runs out in the test, so opening succeeds. The real count is set
    // only after that, and the asks made while opening do not use it up.
    cancelAfter = 1 << 30;
    ReaderSession session(0, nullptr, 0, &CancelLater);
    ASSERT_EQ(session.BeginBytes(bytes), 0);
    cancelAfter = checks;
    const StreamResult first = session.ReadAll(4096, 1000);
    EXPECT_EQ(first.error, SX_RERR_IO);
    // The callback would now let the read go on. That the second read still fails, without any
    // tokens, shows that the session itself remembers the cancel.
    cancelAfter = 1 << 30;
    const StreamResult again = session.ReadAll(4096, 10);
    EXPECT_EQ(again.error, SX_RERR_IO);
    EXPECT_TRUE(again.tokens.empty());
  }
}

// Only a few asks fall between pages, so a cancel at the third ask or later
// of a one-page document is seen only while the page runs.
TEST(PdfCancel, ACancelStopsALongPageWhileItRuns) {
  const auto longPage = [](bool tagged) {
    Document document;
    // 400 lines at a pitch of 1.8 reach from 20 to 20 + 399 * 1.8 = 738.2, so all of them fit on a
    // page 792 high. The work is large, but there is no second page at which a cancel could be
    // noticed.
    Page page{BodyLines("Dense", 400, 72, 20, 1.8f), {}};
    // One tagged line is enough to give the document a structure tree, so the cancel is tried with
    // and without one.
    if (tagged) {
      page.texts.front().mcid = 0;
      document.structure = {{"H1", 0, 0, {}}};
    }
    document.pages = {page};
    return BuildPdf(document);
  };
  for (const bool tagged : {false, true}) {
    const std::string bytes = longPage(tagged);
    for (const int checks : {2, 6}) {
      SCOPED_TRACE(std::string(tagged ? "tagged" : "untagged") + " page, cancel after " +
                   std::to_string(checks) + " asks");
      cancelAfter = 1 << 30;
      ReaderSession session(0, nullptr, 0, &CancelLater);
      ASSERT_EQ(session.BeginBytes(bytes), 0);
      // Set after opening, as in the test above. With 2 the third ask cancels, with 6 the seventh.
      cancelAfter = checks;
      const StreamResult first = session.ReadAll(1 << 20, 1000);
      EXPECT_EQ(first.error, SX_RERR_IO);
      // No token of the page may have been handed out, since the cancel came before the page was
      // finished.
      EXPECT_TRUE(first.tokens.empty());
      cancelAfter = 1 << 30;
      EXPECT_EQ(session.ReadAll(1 << 20, 10).error, SX_RERR_IO);
    }
  }
}

}  // namespace
}  // namespace pdf_test
