// Each WordprocessingML construct and the tokens it becomes.
#include <gtest/gtest.h>

#include "sectex/export.h"
#include "tests/readers/fixtures.h"

namespace docx_test {
namespace {

// One row of the mapping table: a body, the settings it is read with and the dump it must give.
// The last two fields have defaults, so most rows give three values. A row that needs other
// settings must spell out its skip list first, because the values are matched by position.
struct MappingCase {
  // Ends up in the name of the generated test, so it must be plain letters and digits and be used
  // once within its list.
  const char *name;
  // Markup for the inside of the document body, already escaped: whole paragraphs and tables, not
  // loose runs.
  std::string body;
  // One line per token, with a newline between lines but none after the last, as the comparison is
  // of whole strings.
  std::string expected;
  // Token kinds the dump leaves out; the reader still produces them. A row's own list replaces
  // this one completely: FontsAndSizes passes charset and pformat alone, and so sees its font
  // lines.
  std::vector<std::string> skip = {"charset", "font", "pformat"};
  // With 1 as the first argument a comment reference gives a token such as "comment 0";
  // CommentsDropped passes 0 and gets none. SX_TRACK_ACCEPT drops deleted text and keeps inserted
  // text, which the rows for rejecting and for showing all changes override.
  SxReaderSettings settings = Settings(1, SX_TRACK_ACCEPT);
};

// Wraps content in a paragraph. The properties element has to come before the content, and is left
// out when there are none, so P("") is a bare empty paragraph, which still gives a style and an
// end. Nothing is escaped here.
std::string P(const std::string &inner, const std::string &properties = "") {
  return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>") + inner + "</w:p>";
}
// Wraps text in a run. The text goes in unescaped, so a caller writes entities itself, as
// EscapedAndUnicodeText does with its ampersand.
std::string R(const std::string &text, const std::string &properties = "") {
  // The xml:space attribute marks spaces at the edges of the text as content. Rows such as
  // DeletedParagraphMarkJoins rely on it: their "one " must keep its last space in front of the
  // joined paragraph.
  return "<w:r>" + (properties.empty() ? "" : "<w:rPr>" + properties + "</w:rPr>") +
         "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Relationships given to all the mapping cases, which pick one by its id. rImg has no TargetMode,
// so its target is a part found relative to the word folder: media/image1.png becomes
// word/media/image1.png. The external ones are links. rNear stays below the document's folder,
// while rClimb goes down one folder and up two, which ends above it and so counts as outside.
const char kImageRels[] =
    "<Relationship Id=\"rImg\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>"
    "<Relationship Id=\"rExt\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"http://example.com/cat.png\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rLink\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
    "Target=\"http://example.com/a%20b\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rNear\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"pictures/near.png\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rAbsolute\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"/home/someone/secret.png\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rFileUrl\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"file:///etc/secret.png\" TargetMode=\"External\"/>"
    "<Relationship Id=\"rClimb\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"pictures/../../secret.png\" TargetMode=\"External\"/>";

// A run with one inline picture. The caller passes the whole attribute of the blip, so the same
// markup serves for an embedded picture (r:embed) and a linked one (r:link); descr becomes the alt
// text in the dump.
std::string Drawing(const char *blip, const char *descr) {
  // The extent is in EMU, 635 to a twip, and the dump shows twips: 914400 / 635 = 1440 and 457200
  // / 635 = 720, hence the 1440x720 in the expected lines.
  return std::string(
             "<w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"457200\"/>"
             "<wp:docPr id=\"1\" name=\"Picture 1\" descr=\"") +
         descr + "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip " + blip +
         "/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

// A table cell: its properties and its one paragraph.
std::string Tc(const std::string &properties, const std::string &text) {
  // An empty text still leaves an empty paragraph, since a cell has to hold one. Continued cells
  // of a merge are written this way.
  return "<w:tc>" + (properties.empty() ? "" : "<w:tcPr>" + properties + "</w:tcPr>") +
         P(text.empty() ? "" : R(text)) + "</w:tc>";
}
// Wraps finished cells in a row. Row properties go in front of the cells; w:tblHeader among them
// turns the token "row" into "row header".
std::string Tr(const std::string &cells, const std::string &properties = "") {
  return "<w:tr>" + (properties.empty() ? "" : "<w:trPr>" + properties + "</w:trPr>") + cells + "</w:tr>";
}
// Wraps finished rows in a table, with the table's properties first and its grid second, the order
// the format asks for.
std::string Tbl(const std::string &rows, const std::string &properties = "") {
  // The grid is fixed at two columns, and the column count in the dump comes from it, not from the
  // cells: DropCapBeforeATable has one cell and still expects "table start 2". A table written
  // without a grid, as in NestedTableKeepsOneRegion, gives 0.
  return "<w:tbl>" + (properties.empty() ? "" : "<w:tblPr>" + properties + "</w:tblPr>") +
         "<w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>" + rows + "</w:tbl>";
}
// Reduces a dump to the table's structure and its text by leaving out what the paragraphs and the
// region around the table add. Skipping "end" drops the paragraph ends only; "table end" is a
// token of its own and stays.
const std::vector<std::string> kTableSkip = {"charset", "font", "pformat", "style", "end", "region"};
// Begins a vertical merge. The cell's token gets the number of rows it covers, and no number if
// that is one.
const char kRestart[] = "<w:vMerge w:val=\"restart\"/>";
// Without a value the element continues the merge above it. Such a cell still gives its tokens,
// marked "rows 0", so that the cells of a row keep their places.
const char kContinue[] = "<w:vMerge/>";

// Tables, special text and tracked changes. A paragraph that joins the next one shows in the dump
// as a style line with no "end" before it. The same deleted paragraph mark therefore appears
// twice: accepted, it removes the "end" after "one "; rejected, the "end" stays.
std::vector<MappingCase> TableAndTextCases() {
  // In the first row column one restarts, continues twice and then has a plain cell, so its cell
  // says "rows 3" and the two below say "rows 0". SymbolCharacters has six symbols but four
  // characters of expected text: the Webdings one and the one whose code is not hexadecimal give
  // nothing, while the snowman, 2603, comes through by its own code.
  return {
      {"MergedCellSpansRows",
       Tbl(Tr(Tc(kRestart, "a") + Tc("", "b")) + Tr(Tc(kContinue, "") + Tc("", "c")) +
           Tr(Tc(kContinue, "") + Tc("", "d")) + Tr(Tc("", "e") + Tc("", "f"))),
       "table start 2\nrow\ncell 1 rows 3\ntext \"a\"\n/cell\ncell 1\ntext \"b\"\n/cell\n/row\n"
       "row\ncell 1 rows 0\n/cell\ncell 1\ntext \"c\"\n/cell\n/row\n"
       "row\ncell 1 rows 0\n/cell\ncell 1\ntext \"d\"\n/cell\n/row\n"
       "row\ncell 1\ntext \"e\"\n/cell\ncell 1\ntext \"f\"\n/cell\n/row\ntable end",
       kTableSkip},
      // The second column's merge starts after a spanning cell and a skipped
      // grid column; a restart alone spans one row.
      {"MergesFollowGridColumns",
       Tbl(Tr(Tc(kRestart, "a") + Tc(kRestart, "b")) +
           Tr(Tc("", "c") + Tc(kContinue, ""), "<w:gridBefore w:val=\"0\"/>") +
           Tr(Tc(std::string("<w:gridSpan w:val=\"2\"/>") + kRestart, "d"))),
       "table start 2\nrow\ncell 1\ntext \"a\"\n/cell\ncell 1 rows 2\ntext \"b\"\n/cell\n/row\n"
       "row\ncell 1\ntext \"c\"\n/cell\ncell 1 rows 0\n/cell\n/row\n"
       "row\ncell 2\ntext \"d\"\n/cell\n/row\ntable end",
       kTableSkip},
      {"HeaderRowAndStyleBorders",
       Tbl(Tr(Tc("", "h"), "<w:tblHeader/>") + Tr(Tc("", "x")), "<w:tblStyle w:val=\"GridChild\"/>"),
       "table start 2 bordered\nrow header\ncell 1\ntext \"h\"\n/cell\n/row\nrow\ncell 1\ntext "
       "\"x\"\n/cell\n/row\ntable end",
       kTableSkip},
      // The table's own borders win over its style's; a cell may draw its own.
      {"TableAndCellBorders",
       Tbl(Tr(Tc("<w:tcBorders><w:top w:val=\"nil\"/><w:bottom w:val=\"single\"/></w:tcBorders>", "a") +
              Tc("<w:tcBorders><w:top w:val=\"nil\"/></w:tcBorders>", "b")),
           "<w:tblStyle w:val=\"Grid\"/><w:tblBorders><w:top w:val=\"none\"/></w:tblBorders>") +
           Tbl(Tr(Tc("", "plain"))),
       "table start 2\nrow\ncell 1 bordered\ntext \"a\"\n/cell\ncell 1\ntext \"b\"\n/cell\n/row\ntable "
       "end\n"
       "table start 2\nrow\ncell 1\ntext \"plain\"\n/cell\n/row\ntable end",
       kTableSkip},
      {"SymbolCharacters",
       P("<w:r><w:sym w:font=\"Symbol\" w:char=\"F0DA\"/><w:sym w:font=\"Symbol\" w:char=\"61\"/>"
         "<w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/><w:sym w:font=\"Segoe UI\" w:char=\"2603\"/>"
         "<w:sym w:font=\"Webdings\" w:char=\"F041\"/><w:sym w:font=\"Symbol\" w:char=\"zz\"/></w:r>"),
       "style 1\ntext \"\xE2\x88\xA8\xCE\xB1\xE2\x9C\x94\xE2\x98\x83\"\nend"},
      {"RightToLeftAndSmallCaps",
       P(R("\xD8\xA7", "<w:rtl/>") + R("Caps", "<w:smallCaps/>"), "<w:bidi/>") + P(R("ltr")),
       "pformat 0 0 0 rtl\nstyle 1\n+rtl\ntext \"\xD8\xA7\"\n+smallcaps\n-rtl\ntext \"Caps\"\nend\n"
       "pformat 0 0 0\nstyle 1\n-smallcaps\ntext \"ltr\"\nend",
       {"charset", "font"}},
      {"RubyKeepsBaseAndAnnotation",
       P("<w:r><w:ruby><w:rubyPr><w:hps w:val=\"10\"/></w:rubyPr><w:rt>" + R("kan") + "</w:rt><w:rubyBase>" +
         R("\xE6\xBC\xA2") + "</w:rubyBase></w:ruby></w:r>"),
       "style 1\ninline 1\ntext \"\xE6\xBC\xA2\"\ninline 2\ntext \"kan\"\ninline 3\nend"},
      {"DropCapJoinsTheNextParagraph",
       P(R("D"), "<w:framePr w:dropCap=\"drop\" w:lines=\"3\"/>") + P(R("rop cap.")) + P(R("Next")),
       "style 1\ntext \"D\"\nstyle 1\ntext \"rop cap.\"\nend\nstyle 1\ntext \"Next\"\nend"},
      // A joined paragraph that a table follows ends before it.
      {"DropCapBeforeATable", P(R("D"), "<w:framePr w:dropCap=\"drop\"/>") + Tbl(Tr(Tc("", "cell"))),
       "style 1\ntext \"D\"\nend\nregion enter\ntable start 2\nrow\ncell 1\nstyle 1\ntext "
       "\"cell\"\nend\n/cell\n/row\n"
       "table end\nregion leave"},
      {"DeletedParagraphMarkJoins",
       P(R("one "), "<w:rPr><w:del w:id=\"1\" w:author=\"a\"/></w:rPr>") + P(R("two")),
       "style 1\ntext \"one \"\nstyle 1\ntext \"two\"\nend"},
      {"DeletedParagraphMarkStaysWhenRejected",
       P(R("one "), "<w:rPr><w:del w:id=\"1\" w:author=\"a\"/></w:rPr>") + P(R("two")),
       "style 1\ntext \"one \"\nend\nstyle 1\ntext \"two\"\nend",
       {"charset", "font", "pformat"},
       Settings(1, SX_TRACK_REJECT)},
      {"InsertedParagraphMarkJoinsWhenRejected",
       P(R("one "), "<w:rPr><w:ins w:id=\"1\" w:author=\"a\"/></w:rPr>") + P(R("two")),
       "style 1\ntext \"one \"\nstyle 1\ntext \"two\"\nend",
       {"charset", "font", "pformat"},
       Settings(1, SX_TRACK_REJECT)},
      {"RejectKeepsTheOldText",
       P("<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins>" + R("new") + "</w:ins>"),
       "style 1\ntext \"gone\"\nend",
       {"charset", "font", "pformat"},
       Settings(1, SX_TRACK_REJECT)},
      {"AllMarksBoth",
       P("<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins>" + R("new") + "</w:ins>"),
       "style 1\ninline 6\ntext \"gone\"\ninline 7\ninline 4\ntext \"new\"\ninline 5\nend",
       {"charset", "font", "pformat"},
       Settings(1, SX_TRACK_ALL)},
      {"CheckBoxesShowTheirState",
       P("<w:sdt><w:sdtPr><w14:checkbox xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">"
         "<w14:checked w14:val=\"1\"/></w14:checkbox></w:sdtPr><w:sdtContent>" +
         R("\xE2\x98\x90") + "</w:sdtContent></w:sdt>" + R(" yes ") +
         "<w:sdt><w:sdtPr><w14:checkbox xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">"
         "<w14:checked w14:val=\"0\"/></w14:checkbox></w:sdtPr><w:sdtContent>" +
         R("\xE2\x98\x92") + "</w:sdtContent></w:sdt>" + R(" no")),
       "style 1\ntext \"\xE2\x98\x92 yes \xE2\x98\x90 no\"\nend"},
      {"CommentsDropped",
       P(R("x") + "<w:r><w:commentReference w:id=\"0\"/></w:r>"),
       "style 1\ntext \"x\"\nend",
       {"charset", "font", "pformat"},
       Settings(0, SX_TRACK_ACCEPT)},
  };
}

// Paragraphs, runs, fields, lists, pictures and text boxes. Character formatting is dumped as
// changes, +b where bold begins and -b where it ends, so an expected text depends on the runs
// before it, and equal neighbouring runs melt into one text token.
std::vector<MappingCase> Cases() {
  // Outline levels count from 0 in the markup and from 1 in the tokens: a value of 2 gives
  // "outline 3", and 9 means body text, which cancels the heading style's level. In Lists an item
  // of the outer level restarts the inner one, so after "2.b)" and "3." comes "3.a)". The last of
  // its eleven paragraphs has numId 0, which means no list, so ten lines are expected. VmlImage
  // gets its size from CSS lengths: 72pt and 0.5in are 1440 and 720 twips.
  return {
      {"PlainParagraph", P(R("Hello")), "style 1\ntext \"Hello\"\nend"},
      {"EmptyParagraph", P(""), "style 1\nend"},
      {"HeadingStyle", P(R("Intro"), "<w:pStyle w:val=\"Heading1\"/>"),
       "style 2\noutline 1\n+b\ntext \"Intro\"\nend"},
      {"UnknownStyleIsNormal", P(R("x"), "<w:pStyle w:val=\"Missing\"/>"), "style 1\ntext \"x\"\nend"},
      {"DirectOutlineLevel", P(R("Deep"), "<w:outlineLvl w:val=\"2\"/>"),
       "style 1\noutline 3\ntext \"Deep\"\nend"},
      {"BodyTextOutlineLevel", P(R("Body"), "<w:pStyle w:val=\"Heading1\"/><w:outlineLvl w:val=\"9\"/>"),
       "style 2\n+b\ntext \"Body\"\nend"},
      {"RunsSplitWhereFormattingChanges", P(R("a") + R("b", "<w:b/>") + R("c", "<w:b/><w:i/>") + R("d")),
       "style 1\ntext \"a\"\n+b\ntext \"b\"\n+i\ntext \"c\"\n-b\n-i\ntext \"d\"\nend"},
      {"EqualRunsJoin", P(R("Hel") + R("lo")), "style 1\ntext \"Hello\"\nend"},
      {"OffSwitches", P(R("a", "<w:b w:val=\"0\"/>") + R("b", "<w:b w:val=\"false\"/><w:u w:val=\"none\"/>")),
       "style 1\ntext \"ab\"\nend"},
      {"OtherAttributes",
       P(R("u", "<w:u w:val=\"single\"/>") + R("s", "<w:strike/>") +
         R("2", "<w:vertAlign w:val=\"superscript\"/>") + R("n", "<w:vertAlign w:val=\"subscript\"/>")),
       "style 1\n+u\ntext \"u\"\n-u\n+s\ntext \"s\"\n-s\n+sup\ntext \"2\"\n-sup\n+sub\ntext \"n\"\nend"},
      {"CharacterStyle", P(R("x", "<w:rStyle w:val=\"Strong\"/>")), "style 1\n+b\ntext \"x\"\nend"},
      {"StyleChain", P(R("q"), "<w:pStyle w:val=\"Quote\"/>"), "style 4\n+i\ntext \"q\"\nend"},
      {"DirectOverridesStyle", P(R("plain", "<w:b w:val=\"0\"/>"), "<w:pStyle w:val=\"Heading1\"/>"),
       "style 2\noutline 1\ntext \"plain\"\nend"},
      {"FontsAndSizes",
       P(R("a") + R("b", "<w:sz w:val=\"24\"/>") + R("c", "<w:rFonts w:ascii=\"Arial\"/>") +
         R("d", "<w:rFonts w:ascii=\"Unknown\"/>")),
       "style 1\nfont 1 -22\ntext \"a\"\nfont 1 -24\ntext \"b\"\nfont 2 -22\ntext \"c\"\nfont 0 -22\ntext "
       "\"d\"\nend",
       {"charset", "pformat"}},
      {"Breaks",
       P("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:br w:type=\"page\"/><w:br w:type=\"column\"/>"
         "<w:br w:type=\"textWrapping\"/><w:tab/><w:cr/></w:r>"),
       "style 1\ntext \"a\"\nbr\ntext \"b\"\nbreak page\nbreak column\nbr\ntab\nbr\nend"},
      {"TabStopsAreNoTabs", P(R("x"), "<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"),
       "style 1\ntext \"x\"\nend"},
      {"ParagraphFormat",
       P(R("c"), "<w:jc w:val=\"center\"/><w:ind w:left=\"720\"/>") + P(R("d"), "<w:keepNext/>") + P(R("e")),
       "pformat 0 720 1\nstyle 1\ntext \"c\"\nend\npformat 1 0 0\nstyle 1\ntext \"d\"\nend\npformat 0 0 "
       "0\nstyle 1\n"
       "text \"e\"\nend",
       {"charset", "font"}},
      {"ExternalHyperlink", P("<w:hyperlink r:id=\"rLink\">" + R("site") + "</w:hyperlink>"),
       "style 1\nlink 0\ntext \"site\"\n/link\nend"},
      {"BookmarkAndAnchorShareAnId",
       P("<w:bookmarkStart w:id=\"0\" w:name=\"_GoBack\"/><w:bookmarkStart w:id=\"1\" w:name=\"sec\"/>" +
         R("Head") + "<w:bookmarkEnd w:id=\"1\"/>") +
           P("<w:hyperlink w:anchor=\"sec\">" + R("see") + "</w:hyperlink>"),
       "target 0 \"sec\"\nstyle 1\ntext \"Head\"\nend\nstyle 1\nlink 0\ntext \"see\"\n/link\nend"},
      {"NoteAndCommentReferences",
       P(R("a") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r>"
                  "<w:r><w:commentReference w:id=\"0\"/></w:r>"),
       "style 1\ntext \"a\"\nnote0 2\nnote1 1\ncomment 0\nend"},
      {"SimpleDateField",
       P("<w:fldSimple w:instr=\" DATE \\@ &quot;d MMMM, yyyy&quot; \">" + R("5 May, 2020") +
         "</w:fldSimple>"),
       "style 1\ndate 0 \"5 May, 2020\"\nend"},
      {"ComplexDateField",
       P(R("on ") +
         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> DATE \\@ "
         "\"dd-MM-yy\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         R("01-02-03") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + R(" ok")),
       "style 1\ntext \"on \"\ndate 2 \"01-02-03\"\ntext \" ok\"\nend"},
      {"DocumentDateFieldGivesItsStoredResult",
       P(R("on ") +
         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> CREATEDATE \\@ "
         "\"dd-MM-yy\" </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         R("01-02-03") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + R(" ok")),
       "style 1\ntext \"on 01-02-03 ok\"\nend"},
      {"DateWithoutPicture", P("<w:fldSimple w:instr=\"TIME\">" + R("10:30") + "</w:fldSimple>"),
       "style 1\ndate 9 \"10:30\"\nend"},
      {"OtherFieldGivesItsResult",
       P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         R("7") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"),
       "style 1\ntext \"7\"\nend"},
      {"HyperlinkField",
       P("<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>HYPERLINK \\l "
         "\"top\"</w:instrText></w:r>"
         "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
         R("up") + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"),
       "style 1\nlink 0\ntext \"up\"\n/link\nend"},
      {"Table",
       "<w:tbl><w:tblPr><w:tblW "
       "w:w=\"0\"/></w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/><w:gridCol/></w:tblGrid>"
       "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" +
           P(R("a")) + "</w:tc><w:tc>" + P(R("b")) + "</w:tc></w:tr></w:tbl>" + P(R("after")),
       "region enter\ntable start 3\nrow\ncell 2\nstyle 1\ntext \"a\"\nend\n/cell\ncell 1\nstyle 1\ntext "
       "\"b\"\nend\n"
       "/cell\n/row\ntable end\nregion leave\nstyle 1\ntext \"after\"\nend"},
      {"NestedTableKeepsOneRegion",
       "<w:tbl><w:tr><w:tc><w:tbl><w:tr><w:tc>" + P(R("in")) + "</w:tc></w:tr></w:tbl></w:tc></w:tr></w:tbl>",
       "region enter\ntable start 0\nrow\ncell 1\ntable start 0\nrow\ncell 1\nstyle 1\ntext "
       "\"in\"\nend\n/cell\n/row\n"
       "table end\n/cell\n/row\ntable end\nregion leave"},
      {"Lists",
       P(R("one"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
           P(R("two"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
           P(R("two a"), "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>") +
           P(R("two b"), "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>") +
           P(R("three"), "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>") +
           P(R("three a"), "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>") +
           P(R("dot"), "<w:numPr><w:numId w:val=\"2\"/></w:numPr>") +
           P(R("roman"), "<w:numPr><w:numId w:val=\"3\"/></w:numPr>") +
           P(R("roman"), "<w:numPr><w:numId w:val=\"3\"/></w:numPr>") +
           P(R("restart"), "<w:numPr><w:numId w:val=\"4\"/></w:numPr>") +
           P(R("none"), "<w:numPr><w:numId w:val=\"0\"/></w:numPr>"),
       "list 0 ordered 1 \"1.\" format 1 number 1\nlist 0 ordered 1 \"2.\" format 1 number 2\n"
       "list 1 ordered 1 \"2.a)\" format 2 number 1\nlist 1 ordered 1 \"2.b)\" format 2 number 2\n"
       "list 0 ordered 1 \"3.\" format 1 number 3\nlist 1 ordered 1 \"3.a)\" format 2 number 1\n"
       "list 0 bullet 2 \"\xE2\x80\xA2\" format 6 number 1\n"
       "list 0 ordered 3 \"III\" format 5 number 3\nlist 0 ordered 3 \"IV\" format 5 number 4\n"
       "list 0 ordered 4 \"5.\" format 1 number 5",
       {"charset", "font", "pformat", "style", "text", "end"}},
      {"InlineImage", P(Drawing("r:embed=\"rImg\"", "A cat")),
       "style 1\nimage \"word/media/image1.png\" 1440x720 flags=2 alt=\"A cat\"\nend"},
      {"ImageInsideAlternatives",
       P("<w:r><mc:AlternateContent><mc:Choice Requires=\"wp14\"><w:drawing><wp:anchor><wp:extent cx=\"635\" "
         "cy=\"635\"/><a:graphic><a:graphicData><a:blip "
         "r:embed=\"rImg\"/></a:graphicData></a:graphic></wp:anchor>"
         "</w:drawing><w:t>x</w:t></mc:Choice><mc:Fallback><w:drawing><wp:inline><a:blip r:embed=\"rImg\"/>"
         "</wp:inline></w:drawing></mc:Fallback></mc:AlternateContent></w:r>"),
       "style 1\nimage \"word/media/image1.png\" 1x1 flags=2 alt=\"\"\ntext \"x\"\nend"},
      {"LinkedImage", P(Drawing("r:link=\"rExt\"", "")),
       "style 1\nimage \"http://example.com/cat.png\" 1440x720 flags=0 alt=\"\"\nend"},
      {"LinkedImageBesideTheDocument", P(Drawing("r:link=\"rNear\"", "")),
       "style 1\nimage \"pictures/near.png\" 1440x720 flags=0 alt=\"\"\nend"},
      // Linked pictures elsewhere on the disk are left out, never copied.
      {"LinkedImageOutsideTheDocumentsFolder",
       P(Drawing("r:link=\"rAbsolute\"", "")) + P(Drawing("r:link=\"rFileUrl\"", "")) +
           P(Drawing("r:link=\"rClimb\"", "")),
       "style 1\nend\nstyle 1\nend\nstyle 1\nend"},
      {"VmlImage",
       P("<w:r><w:pict><v:shape style=\"width:72pt;height:0.5in\"><v:imagedata r:id=\"rImg\" "
         "o:title=\"Logo\"/>"
         "</v:shape></w:pict></w:r>"),
       "style 1\nimage \"word/media/image1.png\" 1440x720 flags=2 alt=\"Logo\"\nend"},
      {"TextBoxIsARegionAndAlternativesCountOnce",
       P(R("before") +
         "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><wp:extent cx=\"0\" "
         "cy=\"0\"/>"
         "<a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
         P(R("inside")) +
         "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></"
         "mc:Choice>"
         "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" +
         P(R("inside")) +
         "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>" +
         R("after")),
       "style 1\ntext \"before\"\nregion enter\nstyle 1\ntext \"inside\"\nend\nregion leave\nstyle 1\n"
       "text \"after\"\nend"},
      {"VmlTextBox",
       P("<w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + P(R("boxed")) +
         "</w:txbxContent></v:textbox></v:shape></w:pict></w:r>"),
       "region enter\nstyle 1\ntext \"boxed\"\nend\nregion leave\nstyle 1\nend"},
      {"RevisionsKeepTheNewText",
       P("<w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins>" + R("new") + "</w:ins>" +
         "<w:r><w:rPr><w:b/><w:rPrChange><w:rPr><w:i/></w:rPr></w:rPrChange></w:rPr><w:t>x</w:t></w:r>"),
       "style 1\ntext \"new\"\n+b\ntext \"x\"\nend"},
      {"ContentControlsAndSmartTags",
       "<w:sdt><w:sdtPr><w:alias w:val=\"x\"/><w:placeholder><w:docPart "
       "w:val=\"p\"/></w:placeholder></w:sdtPr>"
       "<w:sdtContent>" +
           P("<w:smartTag>" + R("tagged") + "</w:smartTag>") + "</w:sdtContent></w:sdt>",
       "style 1\ntext \"tagged\"\nend"},
      {"MathText",
       P("<m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>x+1"
         "</m:t></m:r></m:oMath>"),
       "style 1\nmath inline\nmarkup \"<mi>x</mi><mo>+</mo><mn>1</mn>\"\ntext \"x + 1\"\n/math\nend"},
      {"MathParagraphs",
       P("<m:oMathPara xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:oMath><m:r>"
         "<m:t>a</m:t></m:r></m:oMath><m:oMath><m:r><m:t>b</m:t></m:r></m:oMath></m:oMathPara>"),
       "style 1\nmath display\nmarkup \"<mi>a</mi>\"\ntext \"a\"\n/math\nbr\nmath display\nmarkup "
       "\"<mi>b</mi>\"\ntext \"b\"\n/math\nend"},
      {"EscapedAndUnicodeText", P(R("a &amp; b &lt; \xC3\xA9\xE4\xB8\xAD")),
       "style 1\ntext \"a & b < \xC3\xA9\xE4\xB8\xAD\"\nend"},
  };
}

// googletest finds this by the argument's namespace when it prints a parameter. It would otherwise
// print the raw bytes of the struct, which tell nothing in a failure message.
void PrintTo(const MappingCase &c, std::ostream *out) { *out << c.name; }

// Has no state of its own: each case builds its own package and its own reading, so the cases can
// run alone or in any order.
class MappingTest : public testing::TestWithParam<MappingCase> {};

// Runs once per row of both lists. Translate packs the parts, reads them and dumps the tokens,
// leaving out the kinds in the row's skip list.
TEST_P(MappingTest, GivesExpectedTokens) {
  const MappingCase &c = GetParam();
  const Translation result = Translate(StandardParts(c.body, kImageRels), c.skip, c.settings);
  // The first two checks stop the test, because after a failure to begin or to read, the dump says
  // nothing about the mapping and its difference would only hide the error code.
  ASSERT_EQ(result.begin, 0);
  ASSERT_EQ(result.stream.error, 0);
  // Kept apart from the dump, as a fault in how the tokens were cut into chunks need not change
  // the tokens themselves.
  EXPECT_EQ(result.stream.chunkProblem, "");
  EXPECT_EQ(result.dump, c.expected);
}

// The prefix and the row's name make the test's full name, as in
// Docx/MappingTest.GivesExpectedTokens/Breaks, which is what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(Docx, MappingTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MappingCase> &info) { return info.param.name; });
// A second instantiation of the same test. Names need to be unique within one instantiation only,
// since the prefix tells the two apart.
INSTANTIATE_TEST_SUITE_P(TablesAndText, MappingTest, testing::ValuesIn(TableAndTextCases()),
                         [](const testing::TestParamInfo<MappingCase> &info) { return info.param.name; });

// The charset token has to come first, so that what decodes the text knows its encoding before any
// text arrives, and the first run states its font in full.
TEST(DocxMapping, StreamStartsWithUtf8CharsetAndFullFormat) {
  // The skip list is empty, so every kind of token would show. There is no pformat line because a
  // plain first paragraph does not differ from the default format; ParagraphFormat shows the lines
  // that a change brings.
  const Translation result = Translate(StandardParts(P(R("x"))), {});
  ASSERT_EQ(result.begin, 0);
  // The font's size is negative and in half-points, so -22 is 11 points; a w:sz of 24 likewise
  // gives -24 in FontsAndSizes.
  EXPECT_EQ(result.dump, "charset 65\nstyle 1\nfont 1 -22\ntext \"x\"\nend");
}

// Checks what Begin hands over on its own: the stream is not read here, so the styles and the
// source description must have arrived before the first token.
TEST(DocxMapping, StylesAreSentOnceInOrderWithTheirOwnLevels) {
  TempFile file;
  WriteZip(file.path(), StandardParts(P(R("x"))));
  ReaderSession session;
  ASSERT_EQ(session.Begin(file.path()), 0);
  // A style's place in this list, counted from 1, is the number in the style tokens: "heading 1"
  // is second, so HeadingStyle expects "style 2", and Quote is fourth, "style 4".
  EXPECT_EQ(session.styleNames, (std::vector<std::string>{"Normal", "heading 1", "Title", "Quote"}));
  // Runs parallel to the names. Only "heading 1" has a level, 1, the same number its paragraphs
  // give in their outline token; Title has 0 although it looks like a heading.
  EXPECT_EQ(session.styleWord4, (std::vector<sx_word>{0, 1, 0, 0}));
  EXPECT_EQ(session.sourceRequests, 1);
  // Stops the test on a wrong size, since the next line indexes into the vector.
  ASSERT_EQ(session.source.size(), static_cast<size_t>(SX_SOURCE_WORDS));
  EXPECT_EQ(session.source[2], static_cast<sx_word>(SX_FORMAT_DOCX));
}

// The module keeps a heading style's level until the next Style token, so a
// paragraph without pStyle must still name a style when styles.xml marks no
// default: the style with the id Normal, or one the reader adds.
TEST(DocxMapping, UnstyledParagraphsNameNormalWithoutADefault) {
  // Gives the style a name and nothing else, so its paragraph shows neither the outline nor the
  // bold that the heading of the standard parts brings.
  const std::string heading =
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/></w:style>";
  // The heading has to come first: only then would an unstyled paragraph without a style token of
  // its own be taken for part of the heading.
  const std::string body = P(R("Head"), "<w:pStyle w:val=\"Heading1\"/>") + P(R("body"));
  struct Case {
    const char *name;
    std::string styles;
    // The names Begin must send, in order. The style numbers in the dump count places in this
    // list, so the two have to be changed together.
    std::vector<std::string> sent;
    const char *dump;
  };
  // Neither styles part marks a default. In the first the reader adds Normal behind the styles it
  // found, which makes it number 2; in the second Normal is in the file and stands first, so it is
  // 1 and the heading moves to 2.
  const std::vector<Case> cases = {
      {"NoNormal",
       heading,
       {"heading 1", "Normal"},
       "style 1\ntext \"Head\"\nend\nstyle 2\ntext \"body\"\nend"},
      {"NormalWithoutDefault",
       "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>" + heading,
       {"Normal", "heading 1"},
       "style 2\ntext \"Head\"\nend\nstyle 1\ntext \"body\"\nend"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PartMap parts = StandardParts(body);
    // Replaces the styles of the standard parts and leaves the rest of the package as it was. With
    // the standard styles in place the case would not arise.
    parts["word/styles.xml"] = StylesPart(c.styles);
    TempFile file;
    WriteZip(file.path(), parts);
    ReaderSession session;
    ASSERT_EQ(session.Begin(file.path()), 0);
    EXPECT_EQ(session.styleNames, c.sent);
    // Reads the same parts a second time from the start; the session above has only begun and
    // serves for the style names.
    EXPECT_EQ(Translate(parts).dump, c.dump);
  }
}

// Link tokens carry a number, and Name gives the address behind it. Numbers are handed out in
// order of first use, and a repeated address gets its old number back.
TEST(DocxMapping, NamesGiveLinkAddresses) {
  TempFile file;
  // Three links but two addresses: the first and the last share a relationship, and the middle one
  // points to an anchor in the document.
  WriteZip(file.path(), StandardParts(P("<w:hyperlink r:id=\"rLink\">" + R("a") +
                                        "</w:hyperlink>"
                                        "<w:hyperlink w:anchor=\"top\">" +
                                        R("b") +
                                        "</w:hyperlink>"
                                        "<w:hyperlink r:id=\"rLink\">" +
                                        R("c") + "</w:hyperlink>"),
                                      kImageRels));
  ReaderSession session;
  ASSERT_EQ(session.Begin(file.path()), 0);
  // The whole stream is read before any name is asked for, so that all three links have been met
  // by then.
  const StreamResult stream = session.ReadAll();
  ASSERT_EQ(stream.error, 0);
  // The escaped space stays as it is written in the relationship; the address is not decoded on
  // the way.
  EXPECT_EQ(session.Name(0), "http://example.com/a%20b");
  // An anchor gets a leading # and so shares one numbering with the outside addresses.
  EXPECT_EQ(session.Name(1), "#top");
  // The third link took number 0 again, so number 2 was not given out.
  EXPECT_EQ(session.Name(2), "<none>");
}

// A relationship without TargetMode counts as internal, and its target would be resolved to a part
// below the word folder. A scheme in front must win over that, or a mail link would turn into the
// name of a part.
TEST(DocxMapping, TargetWithASchemeIsAnAddressWithoutTargetMode) {
  TempFile file;
  WriteZip(
      file.path(),
      StandardParts("<w:p><w:hyperlink r:id=\"rMail\"><w:r><w:t>mail</w:t></w:r></w:hyperlink></w:p>",
                    "<Relationship Id=\"rMail\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                    "Target=\"mailto:a@example.com\"/>"));
  ReaderSession session;
  ASSERT_EQ(session.Begin(file.path()), 0);
  ASSERT_EQ(session.ReadAll().error, 0);
  EXPECT_EQ(session.Name(0), "mailto:a@example.com");
}

}  // namespace
}  // namespace docx_test

namespace docx_test {
namespace {

// The theme attributes of a run name a role, minor or major, and the theme part says which
// typeface fills it. The test crosses the usual fonts over so that a run that ignored the theme
// would get the wrong number.
TEST(DocxMapping, ThemeFontsResolveThroughTheTheme) {
  // The first run carries both a theme role and a plain font name, to show which one wins; the
  // second has the role alone.
  PartMap parts =
      StandardParts(P(R("minor", "<w:rFonts w:asciiTheme=\"minorHAnsi\" w:ascii=\"Calibri\"/>") +
                      R("major", "<w:rFonts w:asciiTheme=\"majorHAnsi\"/>")),
                    "<Relationship Id=\"rTheme\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
                    "Target=\"theme/theme1.xml\"/>");
  // The relationship above only points here; the part has to be added to the map as well. Its
  // target is relative to the word folder, hence the longer key.
  parts["word/theme/theme1.xml"] =
      "<a:theme "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:fontScheme>"
      "<a:majorFont><a:latin typeface=\"Calibri\"/></a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/>"
      "</a:minorFont></a:fontScheme></a:themeElements></a:theme>";
  const Translation result = Translate(parts, {"charset", "pformat"});
  ASSERT_EQ(result.begin, 0);
  // Font 2 is Arial and font 1 is Calibri. The first run names Calibri directly but gets 2, so its
  // theme role has won; had the plain name won, both runs would be font 1.
  EXPECT_EQ(result.dump, "style 1\nfont 2 -22\ntext \"minor\"\nfont 1 -22\ntext \"major\"\nend");
}

}  // namespace
}  // namespace docx_test

namespace docx_test {
namespace {

// The strict form of the format uses other namespace addresses for its elements and relationship
// types, with the same local names. Each of them has to be recognised, or the reader would not
// find the main part or would see no paragraphs in it.
TEST(DocxMapping, StrictNamespacesReadLikeTransitionalOnes) {
  const std::string strict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
  // Serves as a frame only: the relationships, the styles and the document itself are all
  // overwritten below with their strict forms.
  PartMap parts = DocumentParts("");
  // The relationships file keeps its usual namespace; only the Type differs. This one leads to the
  // main part, so it decides whether reading can begin.
  parts["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r1\" "
      "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
      "Target=\"word/document.xml\"/></Relationships>";
  parts["word/_rels/document.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r2\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/styles\" "
      "Target=\"styles.xml\"/></Relationships>";
  parts["word/styles.xml"] =
      "<w:styles xmlns:w=\"" + strict +
      "\"><w:style w:type=\"paragraph\" w:styleId=\"T\"><w:name w:val=\"Title\"/></w:style>"
      "</w:styles>";
  // Direct bold is in the run so that the dump shows that properties in the strict namespace are
  // understood, and not just the text.
  parts["word/document.xml"] =
      "<w:document xmlns:w=\"" + strict +
      "\"><w:body><w:p><w:pPr><w:pStyle w:val=\"T\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
      "<w:t>Strict</w:t></w:r></w:p></w:body></w:document>";
  const Translation result = Translate(parts);
  ASSERT_EQ(result.begin, 0);
  EXPECT_EQ(result.dump, "style 1\n+b\ntext \"Strict\"\nend");
}

}  // namespace
}  // namespace docx_test

namespace docx_test {
namespace {

// Counts the lines of a dump that equal the given one from end to end. The dump's last line has no
// newline after it and is not counted, which does no harm here because the dump ends with "table
// end".
int CountLines(const std::string &dump, const std::string &line) {
  int count = 0;
  size_t at = 0;
  // Searching with the newline attached keeps longer lines out: "cell 1 rows 0" is no match for
  // "cell 1".
  while ((at = dump.find(line + "\n", at)) != std::string::npos) {
    // The match must also start a line, so the tail of a longer line does not count.
    if (at == 0 || dump[at - 1] == '\n') ++count;
    // Moves to the newline that closed the match rather than past it. The next line begins just
    // after, so equal lines in a row are each found.
    at += line.size();
  }
  return count;
}

// A merged cell keeps its table queued until the merge ends; a merge over
// more than the reader will hold lets the tokens go, cells unmerged, and a
// later table merges again.
TEST(DocxMapping, AMergeOverAHugeTableLetsItsCellsGo) {
  // Opens a merge in the first column that the 1600 rows below continue, so the number of rows it
  // covers stays unknown until the table's end.
  std::string rows = Tr(Tc(kRestart, "top") + Tc("", "x"));
  uint32_t seed = 1;  // text that does not compress past the reader's inflation limit
  for (int i = 0; i < 1600; ++i) {
    std::string filler(3000, ' ');
    // A fixed seed makes the same text on each run. The product wraps around at 32 bits, which is
    // defined for unsigned values, and the upper half is used because the low bits of such a
    // generator repeat soon. The first step gives 1103527590, shifted right by 16 that is 16838,
    // and 16838 % 26 = 16, the letter q.
    for (char &c : filler) c = static_cast<char>('a' + ((seed = seed * 1103515245 + 12345) >> 16) % 26);
    // The filler goes in the second column, since the continued cell has to stay empty. All rows
    // together hold 1600 * 3000 = 4.8 million letters, which is what fills the queue.
    rows += Tr(Tc(kContinue, "") + Tc("", filler));
  }
  // A merge over two rows that fits easily. It comes after the huge table in the same body, so it
  // also shows that letting one merge go does not switch merging off for the rest of the document.
  const std::string small = Tbl(Tr(Tc(kRestart, "a")) + Tr(Tc(kContinue, "")));
  const Translation result = Translate(StandardParts(Tbl(rows) + small), kTableSkip);
  ASSERT_EQ(result.stream.error, 0);
  EXPECT_EQ(result.stream.chunkProblem, "");
  // Had the huge merge been kept, its 1600 continued cells would be counted here too.
  EXPECT_EQ(CountLines(result.dump, "cell 1 rows 0"), 1);  // only the small table's
  EXPECT_EQ(CountLines(result.dump, "cell 1 rows 2"), 1);
  // The huge table has 1 + 1600 rows of two cells, all of them plain. The small table adds
  // nothing, because both its cells carry a row count.
  EXPECT_EQ(CountLines(result.dump, "cell 1"), 2 * 1601);
}

}  // namespace
}  // namespace docx_test
