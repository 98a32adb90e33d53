// What each OpenDocument construct becomes, on documents written for the
// test: packaged and flat give the same tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/odt/odt_builder.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace odt_test {
namespace {

using docx_test::Dump;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// Standard, Heading and Heading 1 are the common paragraph styles in this order, so the dumps call
// them style 1, 2 and 3; adding or moving one changes the numbers in kCases. Level 2 of Numbers
// uses the raw string delimiter ~ because its suffix attribute holds a closing parenthesis
// followed by a quote, which would end a plain raw string.
constexpr char kHeadingStyles[] =
    R"(<style:default-style style:family="paragraph"><style:text-properties fo:font-size="12pt"/></style:default-style>)"
    R"(<style:style style:name="Standard" style:family="paragraph"/>)"
    R"(<style:style style:name="Heading" style:family="paragraph" style:parent-style-name="Standard">)"
    R"(<style:text-properties fo:font-size="14pt"/></style:style>)"
    R"(<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph")"
    R"( style:parent-style-name="Heading" style:default-outline-level="1">)"
    R"(<style:text-properties fo:font-size="130%" fo:font-weight="bold"/></style:style>)"
    R"(<style:style style:name="Emphasis" style:family="text"><style:text-properties fo:font-style="italic"/></style:style>)"
    R"(<text:list-style style:name="Numbers">)"
    R"(<text:list-level-style-number text:level="1" style:num-format="i" style:num-suffix="."/>)"
    R"~(<text:list-level-style-number text:level="2" style:num-format="a" style:num-suffix=")" text:display-levels="2"/>)~"
    R"(</text:list-style>)"
    R"(<text:list-style style:name="Dots"><text:list-level-style-bullet text:level="1" text:bullet-char="-"/></text:list-style>)";

// P1 is an automatic style, so its paragraphs are dumped under its parent Standard, as style 1,
// with the bold as a change. ce1 has a border and ce2 declares none. N1, with day, month name and
// year, comes out as date 0; N2, which starts with the weekday, as date 7.
constexpr char kAutomaticStyles[] =
    R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Standard">)"
    R"(<style:paragraph-properties fo:text-align="center"/><style:text-properties fo:font-weight="bold" fo:font-size="18pt"/></style:style>)"
    R"(<style:style style:name="T1" style:family="text"><style:text-properties style:text-underline-style="solid"/></style:style>)"
    R"(<style:style style:name="ce1" style:family="table-cell"><style:table-cell-properties fo:border="0.5pt solid #000000"/></style:style>)"
    R"(<style:style style:name="ce2" style:family="table-cell"><style:table-cell-properties fo:border="none"/></style:style>)"
    R"(<number:date-style style:name="N1"><number:day/><number:text>. </number:text>)"
    R"(<number:month number:style="long" number:textual="true"/><number:text> </number:text><number:year number:style="long"/></number:date-style>)"
    R"(<number:date-style style:name="N2"><number:day-of-week number:style="long"/><number:text>, </number:text>)"
    R"(<number:month number:textual="true" number:style="long"/><number:text> </number:text><number:day/>)"
    R"(<number:text>, </number:text><number:year number:style="long"/></number:date-style>)";

// What one session gave, kept after the session has ended. If begin is not 0, nothing was read and
// main holds its default value.
struct Read {
  int32_t begin = 0;
  StreamResult main;
  std::vector<std::string> styles;
};

Read ReadDocument(const std::string &bytes, const SxReaderSettings *settings = nullptr) {
  Read read;
  ReaderSession session(0, settings);
  read.begin = session.BeginBytes(bytes);
  if (read.begin == 0) read.main = session.ReadAll();
  read.styles = session.styleNames;
  return read;
}

std::string BodyDump(const std::string &body) {
  OdtText document;
  document.body = body;
  document.automaticStyles = kAutomaticStyles;
  document.styles = kHeadingStyles;
  const Read packaged = ReadDocument(Package(document));
  const Read flat = ReadDocument(FlatXml(document));
  EXPECT_EQ(packaged.begin, 0);
  EXPECT_EQ(packaged.main.chunkProblem, "");
  // The raw tokens are compared before any kind is filtered out, so a difference in charset, font
  // or pformat tokens fails here although the returned dump would not show it.
  EXPECT_EQ(packaged.main.tokens, flat.main.tokens) << "flat and packaged differ";
  return Dump(packaged.main.tokens, {"charset", "font", "pformat"});
}

// body is placed inside office:text as it stands, and dump is compared whole. Lines such as +b and
// -b are changes against the formatting before them. name becomes part of the test's name, so it
// must be unique and consist of letters, digits or underscores.
struct Case {
  const char *name;
  const char *body;
  const char *dump;
};

// BlanksCollapse: one blank remains of the run after b and text:s adds three, which makes the four
// before c. ListsCountAndNest: level 2 displays two levels, so the nested item joins the parent's
// ii. and its own a) to ii.a), and start-value 7 makes the last item vii.
// ListsRestartUnlessContinued: the continued list stays list 1 and goes on with ii., the next one
// of the same style is list 2 and starts again at i., and the bullets are list 3.
const Case kCases[] = {
    {"HeadingWithLevelAndStyle",
     R"(<text:h text:style-name="Heading_20_1" text:outline-level="2">Intro</text:h>)",
     "style 3\noutline 2\n+b\ntext \"Intro\"\nend"},
    {"HeadingWithoutLevelTakesTheStyles", R"(<text:h text:style-name="Heading_20_1">Intro</text:h>)",
     "style 3\noutline 1\n+b\ntext \"Intro\"\nend"},
    {"ParagraphOfAHeadingStyle", R"(<text:p text:style-name="Heading_20_1">Styled</text:p>)",
     "style 3\noutline 1\n+b\ntext \"Styled\"\nend"},
    {"LevelsPastNineAreNine", R"(<text:h text:outline-level="10">Deep</text:h>)",
     "style 1\noutline 9\ntext \"Deep\"\nend"},
    {"AutomaticStyleFormatsThroughItsParent",
     R"(<text:p text:style-name="P1">Big <text:span text:style-name="T1">under</text:span> <text:span text:style-name="Emphasis">it</text:span></text:p>)",
     "style 1\n+b\ntext \"Big \"\n+u\ntext \"under\"\n-u\ntext \" \"\n+i\ntext \"it\"\nend"},
    {"BlanksCollapse", "<text:p>  a \n\t b <text:s text:c=\"3\"/>c<text:tab/>d<text:line-break/>e  </text:p>",
     "style 1\ntext \"a b    c\"\ntab\ntext \"d\"\nbr\ntext \"e\"\nend"},
    {"ListsCountAndNest",
     R"(<text:list text:style-name="Numbers"><text:list-item><text:p>one</text:p></text:list-item>)"
     R"(<text:list-item><text:p>two</text:p><text:list><text:list-item><text:p>deep</text:p></text:list-item></text:list></text:list-item>)"
     R"(<text:list-item text:start-value="7"><text:p>seven</text:p></text:list-item></text:list>)",
     "style 1\nlist 0 ordered 1 \"i.\" format 4 number 1\ntext \"one\"\nend\n"
     "style 1\nlist 0 ordered 1 \"ii.\" format 4 number 2\ntext \"two\"\nend\n"
     "style 1\nlist 1 ordered 1 \"ii.a)\" format 2 number 1\ntext \"deep\"\nend\n"
     "style 1\nlist 0 ordered 1 \"vii.\" format 4 number 7\ntext \"seven\"\nend"},
    {"ListsRestartUnlessContinued",
     R"(<text:list text:style-name="Numbers"><text:list-item><text:p>a</text:p></text:list-item></text:list>)"
     R"(<text:list text:style-name="Numbers" text:continue-numbering="true"><text:list-item><text:p>b</text:p></text:list-item></text:list>)"
     R"(<text:list text:style-name="Numbers"><text:list-item><text:p>c</text:p></text:list-item></text:list>)"
     R"(<text:list text:style-name="Dots"><text:list-item><text:p>d</text:p></text:list-item></text:list>)",
     "style 1\nlist 0 ordered 1 \"i.\" format 4 number 1\ntext \"a\"\nend\n"
     "style 1\nlist 0 ordered 1 \"ii.\" format 4 number 2\ntext \"b\"\nend\n"
     "style 1\nlist 0 ordered 2 \"i.\" format 4 number 1\ntext \"c\"\nend\n"
     "style 1\nlist 0 bullet 3 \"-\" format 6 number 1\ntext \"d\"\nend"},
    {"TableSpansAndCoveredCells",  // borders: the table's from its first cell, each cell's its own
     R"(<table:table><table:table-column table:number-columns-repeated="2"/>)"
     R"(<table:table-header-rows><table:table-row><table:table-cell table:style-name="ce1" table:number-columns-spanned="2"><text:p>wide</text:p></table:table-cell>)"
     R"(<table:covered-table-cell/></table:table-row></table:table-header-rows>)"
     R"(<table:table-row><table:table-cell table:number-rows-spanned="2"><text:p>tall</text:p></table:table-cell><table:table-cell table:style-name="ce2"><text:p>x</text:p></table:table-cell></table:table-row>)"
     R"(<table:table-row><table:covered-table-cell/><table:table-cell><text:p>y</text:p></table:table-cell></table:table-row></table:table>)",
     "region enter\ntable start 2 bordered\nrow header\ncell 2 bordered\nstyle 1\ntext "
     "\"wide\"\nend\n/cell\n/row\n"
     "row\ncell 1 rows 2\nstyle 1\ntext \"tall\"\nend\n/cell\ncell 1\nstyle 1\ntext \"x\"\nend\n/cell\n/row\n"
     "row\ncell 1 rows 0\n/cell\ncell 1\nstyle 1\ntext \"y\"\nend\n/cell\n/row\ntable end\nregion leave"},
    {"LinksAndBookmarks",
     R"(<text:p><text:bookmark text:name="here"/>See <text:a xlink:href="https://example.org/">the site</text:a> and <text:bookmark-ref text:ref-name="here">here</text:bookmark-ref></text:p>)",
     "style 1\ntarget 0 \"here\"\ntext \"See \"\nlink 1\ntext \"the site\"\n/link\ntext \" and \"\nlink "
     "0\ntext "
     "\"here\"\n/link\nend"},
    {"FieldsAndChanges",
     R"(<text:tracked-changes><text:changed-region text:id="c1"><text:deletion><text:p>gone</text:p></text:deletion></text:changed-region></text:tracked-changes>)"
     R"(<text:p>Page <text:page-number>3</text:page-number>, <text:date>2024-01-02</text:date>, <text:date text:fixed="true">fixed</text:date> <text:change text:change-id="c1"/>kept)"
     R"( <text:date style:data-style-name="N1">2. January 2024</text:date> <text:date style:data-style-name="N2">Tuesday, January 2, 2024</text:date></text:p>)",
     "style 1\ntext \"Page , \"\ndate 9 \"2024-01-02\"\ntext \", fixed kept \"\ndate 0 \"2. January "
     "2024\"\ntext \" \"\n"
     "date 7 \"Tuesday, January 2, 2024\"\nend"},
    {"PicturesFromElsewhereAreLeftOut",
     R"(<text:p>x<draw:frame><draw:image xlink:href="/etc/passwd"/></draw:frame>)"
     R"(<draw:frame><draw:image xlink:href="../up.png"/></draw:frame><draw:frame><draw:image xlink:href="file:///a.png"/></draw:frame></text:p>)",
     "style 1\ntext \"x\"\nend"},
    {"TextBoxIsARegion",
     R"(<text:p text:style-name="P1">Before<draw:frame><draw:text-box><text:p>inside</text:p></draw:text-box></draw:frame>after</text:p>)",
     "style 1\n+b\ntext \"Before\"\nregion enter\nstyle 1\n-b\ntext \"inside\"\nend\nregion leave\n"
     "style 1\n+b\ntext \"after\"\nend"},
};

class OdtMapping : public testing::TestWithParam<Case> {};

// Some results need a second look. A cell covered sideways leaves no token, as the spanning cell
// already says cell 2, but one covered from above appears as an empty cell with rows 0. A text box
// cuts its paragraph in two: the bold is still on when the region is entered, so the inner text
// starts with -b, and the rest of the paragraph sends its style and +b anew. A page number's
// stored text is dropped, which leaves "Page , ", and a fixed date is plain text.
TEST_P(OdtMapping, Tokens) {
  const Case &c = GetParam();
  EXPECT_EQ(BodyDump(c.body), c.dump);
}

INSTANTIATE_TEST_SUITE_P(Cases, OdtMapping, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// Changes accepted, rejected, or both kept inside their marks (inline 4/5
// inserted, 6/7 deleted), as the host's setting says; flat and packaged alike.
TEST(OdtReader, TrackedChangesFollowTheSetting) {
  OdtText document;
  // The deleted text lies in the change list ahead of the paragraph, and text:change marks its
  // place; the inserted text lies in the paragraph between two marks. Rejecting thus brings in
  // text from the list and leaves out text in place.
  document.body =
      R"(<text:tracked-changes><text:changed-region text:id="d"><text:deletion><office:change-info>)"
      R"(<dc:creator>A</dc:creator></office:change-info><text:p>old  words</text:p></text:deletion></text:changed-region>)"
      R"(<text:changed-region text:id="i"><text:insertion><office:change-info><dc:creator>A</dc:creator>)"
      R"(</office:change-info></text:insertion></text:changed-region></text:tracked-changes>)"
      R"(<text:p>Keep <text:change text:change-id="d"/><text:change-start text:change-id="i"/>new <text:change-end text:change-id="i"/>end</text:p>)";
  // Rejecting gives "wordsend" because the blank after new belongs to the insertion and goes with
  // it; the two blanks inside the deleted text collapse to one. With both kept, the marks follow
  // document order: 6 and 7 around the old words, then 4 and 5 around the new.
  const struct {
    int32_t mode;
    const char *dump;
  } cases[] = {
      {SX_TRACK_ACCEPT, "text \"Keep new end\"\nend"},
      {SX_TRACK_REJECT, "text \"Keep old wordsend\"\nend"},
      {SX_TRACK_ALL,
       "text \"Keep \"\ninline 6\ntext \"old words\"\ninline 7\ninline 4\ntext \"new \"\ninline 5\n"
       "text \"end\"\nend"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    const SxReaderSettings settings = docx_test::Settings(1, c.mode);
    for (const std::string &bytes : {Package(document), FlatXml(document)}) {
      const Read read = ReadDocument(bytes, &settings);
      EXPECT_EQ(Dump(read.main.tokens, {"charset", "font", "pformat", "style"}), c.dump);
    }
  }
}

// Headings numbered by the outline style carry their number as a list item
// of list 0; a list header neither shows nor counts a number.
TEST(OdtReader, HeadingsTakeTheirOutlineNumbers) {
  OdtText document;
  // Level 1 has no suffix, level 2 displays two levels and level 3 has no number format. A level 2
  // heading is therefore numbered 1.a), with a point joining the levels, and a level 3 heading
  // gets no list line.
  document.styles =
      R"(<text:outline-style style:name="Outline"><text:outline-level-style text:level="1" style:num-format="1"/>)"
      R"~(<text:outline-level-style text:level="2" style:num-format="a" style:num-suffix=")" text:display-levels="2"/>)~"
      R"(<text:outline-level-style text:level="3"/></text:outline-style>)";
  // An unnumbered heading of level 2 and a plain one of level 3 stand between Sub and Next. Next
  // is still 1.b), so the first did not count and the second did not restart level 2. The last
  // heading is 5, not 2, by its start value.
  document.body =
      R"(<text:h text:outline-level="1">One</text:h><text:h text:outline-level="2">Sub</text:h>)"
      R"(<text:h text:outline-level="2" text:is-list-header="true">Unnumbered</text:h>)"
      R"(<text:h text:outline-level="3">Plain</text:h><text:h text:outline-level="2">Next</text:h>)"
      R"(<text:h text:outline-level="1" text:restart-numbering="true" text:start-value="5">Five</text:h>)";
  const Read read = ReadDocument(Package(document));
  EXPECT_EQ(Dump(read.main.tokens, {"charset", "font", "pformat", "style"}),
            "outline 1\nlist 0 ordered 0 \"1\" format 1 number 1\ntext \"One\"\nend\n"
            "outline 2\nlist 1 ordered 0 \"1.a)\" format 2 number 1\ntext \"Sub\"\nend\n"
            "outline 2\ntext \"Unnumbered\"\nend\noutline 3\ntext \"Plain\"\nend\n"
            "outline 2\nlist 1 ordered 0 \"1.b)\" format 2 number 2\ntext \"Next\"\nend\n"
            "outline 1\nlist 0 ordered 0 \"5\" format 1 number 5\ntext \"Five\"\nend");
}

// A style's place in this list, counted from 1, is the number in the dumps' style lines. The body
// stays empty at first, which shows that styles are sent whether used or not; P1, Emphasis and the
// default style are not among them.
TEST(OdtReader, SendsCommonParagraphStylesByDisplayName) {
  OdtText document;
  document.styles = kHeadingStyles;
  document.automaticStyles = kAutomaticStyles;
  const Read read = ReadDocument(Package(document));
  EXPECT_EQ(read.styles, (std::vector<std::string>{"Standard", "Heading", "Heading 1"}));
  // Without its own "Standard", the document gets one for its unstyled paragraphs.
  document.styles.clear();
  document.automaticStyles.clear();
  document.body = "<text:p>plain</text:p>";
  // A session of its own, instead of ReadDocument, shows that the names are there once BeginBytes
  // has returned, before a token is read.
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(Package(document)), 0);
  EXPECT_EQ(session.styleNames, (std::vector<std::string>{"Standard"}));
  EXPECT_EQ(Dump(session.ReadAll().tokens, {"charset", "font", "pformat"}), "style 1\ntext \"plain\"\nend");
}

TEST(OdtReader, PicturesOfThePackageWithSizeAltAndBytes) {
  OdtText document;
  // Sizes come out in twentieths of a point, 1440 to the inch: 1in is 1440, and 2cm is 2 / 2.54 *
  // 1440 = 1133.9, rounded to 1134. With both a title and a description, the description becomes
  // the alt text.
  document.body =
      R"(<text:p><draw:frame svg:width="1in" svg:height="2cm"><draw:image xlink:href="Pictures/a.png"/>)"
      R"(<svg:title>T</svg:title><svg:desc>Described</svg:desc></draw:frame></text:p>)";
  // The part's name equals the href, and it is also what the image token carries and ImageBytes
  // asks for. The manifest written by Package does not list this part.
  document.extra["Pictures/a.png"] = "PNGBYTES";
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(Package(document)), 0);
  EXPECT_EQ(Dump(session.ReadAll().tokens, {"charset", "font", "pformat"}),
            "style 1\nimage \"Pictures/a.png\" 1440x1134 flags=2 alt=\"Described\"\nend");
  std::string bytes;
  EXPECT_EQ(session.ImageBytes("Pictures/a.png", &bytes), 0);
  EXPECT_EQ(bytes, "PNGBYTES");
  EXPECT_NE(session.ImageBytes("Pictures/none.png", &bytes), 0);
}

TEST(OdtReader, DocumentInformationFromMeta) {
  OdtText document;
  // The author comes from meta:initial-creator and the last editor from dc:creator, so swapping
  // the two elements would show. Repeated keywords are joined in document order with a comma and a
  // blank.
  document.meta =
      "<dc:title>The "
      "title</dc:title><meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
      "<meta:keyword>one</meta:keyword><meta:keyword>two</meta:keyword><dc:language>de-DE</dc:language>"
      "<meta:creation-date>2020-01-02T03:04:05</meta:creation-date>";
  for (const std::string &bytes : {Package(document), FlatXml(document)}) {
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(bytes), 0);
    EXPECT_EQ(session.Property("title"), "The title");
    EXPECT_EQ(session.Property("author"), "Ann");
    EXPECT_EQ(session.Property("lastModifiedBy"), "Bob");
    EXPECT_EQ(session.Property("keywords"), "one, two");
    EXPECT_EQ(session.Property("language"), "de-DE");
    EXPECT_EQ(session.Property("created"), "2020-01-02T03:04:05");
    // meta has no subject; the marker for an absent property differs from an empty string.
    EXPECT_EQ(session.Property("subject"), "<none>");
  }
}

}  // namespace
}  // namespace odt_test
