// Whole conversions with the sectex command, the built modules and small
// DOCX documents written for each test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Runs the sectex command on documents made or copied for each test and checks its exit code, its
// captured output and the files it leaves. A test usually writes its input into a TempDir and
// calls Sectex, which puts the module folder before the test's arguments and hands them to RunCli.
// For split output, JsonFacts turns sections.json into one line per section and FileOf picks a
// section's file name from those lines, so tests find pages by title. Tree reads a whole output
// folder, so that two runs can be compared byte for byte.
CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

// Three headings of level 1 give three sections, and Background stays inside Introduction. Only
// the first and last sections have a footnote, so a note that lands in the wrong section or an
// empty notes block in Methods shows up. The title with & and angle brackets tests escaping. Tests
// count on these facts, for example four pages with the index.
DocxFixture Report() {
  DocxFixture doc;
  doc.Heading(1, "Introduction")
      .ParagraphWithFootnote("Sections split at headings.", "First footnote text.")
      .Heading(2, "Background")
      .Paragraph("Some history.")
      .Heading(1, "Methods & <Tools>")
      .Paragraph("No notes here.")
      .Heading(1, "Results")
      .ParagraphWithFootnote("It works.", "Second footnote text.");
  return doc;
}

// A JSON file that Python's json module reads, printed back as key facts.
std::string JsonFacts(const fs::path &path) {
  // Each section becomes a line such as "1 1 section-001.html Introduction | Background": number,
  // level, file, title, then the titles one level down joined by semicolons. A section without a
  // file leaves that field empty instead of raising an error. The JSON is loaded before anything
  // is printed, so a broken file gives an empty result, and the searches in it then fail.
  const char *script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "for s in d['sections']:\n"
      "  print(s['number'],s['level'],s.get('file',''),s['title'],'|',';'.join(x['title'] for x in "
      "s['subsections']))\n";
  return RunCli("/usr/bin/python3", {"-c", script, path.string()}).out;
}

// The verdict is xmllint's exit code; --noout keeps it from printing the parsed document back.
bool WellFormedXml(const fs::path &path) {
  return RunCli("/usr/bin/xmllint", {"--noout", path.string()}).exitCode == 0;
}

// Every regular file under root, by relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path &root) {
  // The map sorts by relative path, so two trees compare equal whatever order the folders were
  // walked in. Empty folders leave no entry and so don't count as a difference.
  std::map<std::string, std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadText(entry.path());
  }
  return files;
}

// The section file whose title is given, from sections.json's facts.
std::string FileOf(const std::string &facts, const std::string &title) {
  std::istringstream lines(facts);
  for (std::string line; std::getline(lines, line);) {
    // The file name is the third word, which holds only if number, level and file are all present
    // and free of spaces. In the facts of a JSON without file names, the first word of the title
    // would be taken instead.
    std::istringstream words(line);
    std::string number, level, file;
    words >> number >> level >> file;
    // The space before and the bar after tie the match to the end of the section's own title. With
    // "Introduction | Background", asking for Introduction matches, but Background doesn't, as no
    // bar follows it. The first match wins, and a title that matches nothing gives an empty name.
    if (line.find(" " + title + " |") != std::string::npos) return file;
  }
  return {};
}

TEST(CliConvert, WritesSectionFilesWithTheirNotesAndSectionsJson) {
  TempDir dir;
  Report().Write(dir.path() / "report.docx");
  const fs::path out = dir.path() / "out";
  const CliResult result = Sectex({"convert", (dir.path() / "report.docx").string(), "-o", out.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const std::string facts = JsonFacts(out / "sections.json");
  // The bar directly after the title and Background after it show that the level 2 heading is
  // listed under Introduction and not as a section of its own.
  EXPECT_NE(facts.find(" Introduction | Background"), std::string::npos) << facts;
  EXPECT_NE(facts.find(" Methods & <Tools> |"), std::string::npos) << facts;
  EXPECT_NE(facts.find(" Results |"), std::string::npos) << facts;
  const std::string intro = ReadText(out / FileOf(facts, "Introduction"));
  const std::string methods = ReadText(out / FileOf(facts, "Methods & <Tools>"));
  const std::string results = ReadText(out / FileOf(facts, "Results"));
  // Stops here if a page is missing or empty, because the checks for absent text below would pass
  // on an empty string.
  ASSERT_FALSE(intro.empty() || methods.empty() || results.empty()) << facts;

  // A backward search limited to position 0 succeeds only if the page starts with the doctype.
  EXPECT_EQ(intro.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(intro.find("Some history."), std::string::npos);  // sub-sections render into their section
  EXPECT_NE(intro.find("First footnote text."), std::string::npos);
  EXPECT_NE(intro.find("<section class=\"notes\""), std::string::npos);
  EXPECT_EQ(intro.find("Second footnote text."), std::string::npos);
  // The title is escaped in HTML, while sections.json above gives it with its plain characters.
  EXPECT_NE(methods.find("<title>Methods &amp; &lt;Tools&gt;</title>"), std::string::npos) << methods;
  EXPECT_EQ(methods.find("class=\"notes\""), std::string::npos);
  EXPECT_NE(results.find("Second footnote text."), std::string::npos);

  const std::string index = ReadText(out / "index.html");
  EXPECT_NE(index.find("href=\"" + FileOf(facts, "Results") + "\""), std::string::npos) << index;
  // Looks in the folder that holds the output folder, not inside it, for names containing the
  // staging mark.
  for (const auto &entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".sectex-"), std::string::npos) << "staging left behind";
  }
}

// OpenDocument texts reach the ODT reader by their content; refused ones
// exit 5 with the reader's reason and write nothing.
TEST(CliConvert, OpenDocumentTexts) {
  const fs::path fixtures = SECTEX_ODT_FIXTURES;
  TempDir dir;
  // The name ends in .bin, so the extension gives no hint that this is an OpenDocument text.
  fs::copy_file(fixtures / "odfdo__table.odt", dir.path() / "tables.bin");
  const CliResult packaged =
      Sectex({"convert", "-t", "text", "--single", "-", (dir.path() / "tables.bin").string()});
  EXPECT_EQ(packaged.exitCode, 0) << packaged.err;
  // In text output a heading is underlined with equals signs, and a note is listed under its
  // number in brackets, even when its mark stands in a table cell.
  EXPECT_NE(packaged.out.find("First table\n==========="), std::string::npos) << packaged.out;
  EXPECT_NE(packaged.out.find("[1] Note in a cell"), std::string::npos) << packaged.out;

  // The flat form is one XML document without a zip around it, so this covers another way in than
  // the packaged file above.
  WriteText(
      dir.path() / "flat.fodt",
      "<?xml version=\"1.0\"?><office:document "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:mimetype=\""
      "application/vnd.oasis.opendocument.text\"><office:body><office:text><text:h text:outline-level=\"1\">"
      "Flat</text:h><text:p>Body text.</text:p></office:text></office:body></office:document>");
  const CliResult flat = Sectex({"toc", (dir.path() / "flat.fodt").string()});
  EXPECT_EQ(flat.exitCode, 0) << flat.err;
  EXPECT_NE(flat.out.find("Flat"), std::string::npos) << flat.out;

  const struct {
    const char *file, *message;
  } refused[] = {{"odftoolkit__PasswordProtected.odt", "the document is encrypted"},
                 {"odftoolkit__testInvalidPkg3.odt", "no main document part"},
                 {"odfpy__nasty.odt", "DTD"}};
  for (const auto &c : refused) {
    // Each refused file gets its own output path, so something left by one case can't be blamed on
    // the next.
    const fs::path out = dir.path() / (std::string(c.file) + ".out");
    const CliResult run = Sectex({"convert", "-o", out.string(), (fixtures / c.file).string()});
    EXPECT_EQ(run.exitCode, 5) << c.file;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.file << ": " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.file;
  }
}

// Web pages reach the HTML reader by their content; their headings follow
// the style rules of their elements; refused ones exit 5 with the reason.
TEST(CliConvert, WebPages) {
  TempDir dir;
  const fs::path page = dir.path() / "page.bin";
  // The menu stands before the first heading, and the note's list stands outside main. The checks
  // below depend on both places.
  WriteText(
      page,
      "<!DOCTYPE html><title>Site</title><nav><a href=\"/\">Menu</a></nav><h1>Site name</h1>"
      "<main><h2>First</h2><p>One<sup><a href=\"#fn1\">1</a></sup>.</p><h2>Second</h2><p>Two.</p></main>"
      "<section class=\"footnotes\"><ol><li id=\"fn1\">The note.</li></ol></section>");
  const CliResult toc = Sectex({"toc", page.string()});
  EXPECT_EQ(toc.exitCode, 0) << toc.err;
  // The menu text before the h1 forms the untitled section 1, printed as a bare number. Site name
  // is section 2, and the two h2 headings are indented under it.
  EXPECT_EQ(toc.out, "1\n2 Site name\n  First\n  Second\n");
  // With h2 raised to level 1 and h1 no longer a heading, First and Second become sections 2 and
  // 3. Site name drops out of the tree and its text joins the untitled section 1.
  const CliResult split =
      Sectex({"toc", "--heading-style", "h2=1", "--heading-style", "h1=none", page.string()});
  EXPECT_EQ(split.out, "1\n2 First\n3 Second\n") << split.err;
  const CliResult text = Sectex({"convert", "-t", "text", "--single", "-", "--main-content", page.string()});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out.find("Menu"), std::string::npos) << text.out;
  // The note must survive --main-content although its list lies outside main, because a reference
  // inside main points to it.
  EXPECT_NE(text.out.find("The note."), std::string::npos) << text.out;

  // The function is called on the spot to build 30000 open div tags, none of them closed, so that
  // each one lies inside the one before.
  WriteText(dir.path() / "deep.html", [] {
    std::string deep;
    for (int i = 0; i < 30000; ++i) deep += "<div>";
    return deep;
  }());
  // 3 << 20 is 3145728 letters, about three times the 1M limit given for this file below.
  WriteText(dir.path() / "big.html", "<p>" + std::string(3 << 20, 'x'));
  const struct {
    std::vector<std::string> args;
    const char *message;
  } refused[] = {
      {{(dir.path() / "deep.html").string()}, "nested too deeply"},
      {{"--max-parse-size", "1M", (dir.path() / "big.html").string()}, "larger than"},
      {{"--input-charset", "no-such-charset", page.string()}, "charset"},
  };
  for (const auto &c : refused) {
    // All cases share this path, which works only as long as each refused run leaves nothing
    // there.
    const fs::path out = dir.path() / "refused.out";
    std::vector<std::string> args = {"convert", "-o", out.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult run = Sectex(args);
    EXPECT_EQ(run.exitCode, 5) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.message;
  }
}

TEST(CliConvert, TextAndXmlOutput) {
  TempDir dir;
  Report().Write(dir.path() / "report.docx");
  const std::string input = (dir.path() / "report.docx").string();
  ASSERT_EQ(Sectex({"convert", input, "-t", "text", "-o", (dir.path() / "text").string()}).exitCode, 0);
  const std::string textFacts = JsonFacts(dir.path() / "text" / "sections.json");
  const std::string intro = ReadText(dir.path() / "text" / FileOf(textFacts, "Introduction"));
  EXPECT_NE(intro.find("Sections split at headings."), std::string::npos) << intro;
  EXPECT_NE(intro.find("First footnote text."), std::string::npos) << intro;
  // Not one angle bracket may appear, which rules out leftover tags of any kind. It works because
  // the report's only title with brackets belongs to another section.
  EXPECT_EQ(intro.find('<'), std::string::npos) << intro;
  EXPECT_TRUE(fs::exists(dir.path() / "text" / "index.txt"));

  ASSERT_EQ(Sectex({"convert", input, "-t", "xml", "-o", (dir.path() / "xml").string()}).exitCode, 0);
  for (const auto &entry : fs::directory_iterator(dir.path() / "xml")) {
    // The folder also holds files of other kinds, such as sections.json, which xmllint would
    // reject.
    if (entry.path().extension() == ".xml") {
      EXPECT_TRUE(WellFormedXml(entry.path())) << entry.path();
    }
  }
}

TEST(CliConvert, OtherCharsetsReachEveryByteOfTheFiles) {
  TempDir dir;
  DocxFixture doc;
  // The accented letters take one byte each in windows-1252 but two in UTF-8, so a page that was
  // not converted can't match the byte checks below.
  doc.Heading(1, "Caf\u00e9").Paragraph("cr\u00e8me br\u00fbl\u00e9e");
  doc.Write(dir.path() / "menu.docx");
  const std::string input = (dir.path() / "menu.docx").string();
  ASSERT_EQ(Sectex({"convert", input, "--charset", "windows-1252", "-o", (dir.path() / "cp1252").string()})
                .exitCode,
            0);
  const std::string facts = JsonFacts(dir.path() / "cp1252" / "sections.json");
  const std::string file = FileOf(facts, "Caf\u00e9");  // sections.json stays UTF-8
  ASSERT_FALSE(file.empty()) << facts;
  const std::string legacy = ReadText(dir.path() / "cp1252" / file);
  EXPECT_NE(legacy.find("<meta charset=\"windows-1252\">"), std::string::npos);
  EXPECT_NE(legacy.find("<title>Caf\xe9</title>"), std::string::npos) << legacy;
  // The literal is split after \xe9 because a hex escape takes in all hex digits that follow.
  // Written in one piece, the final e would become part of the escape.
  EXPECT_NE(legacy.find("cr\xe8me br\xfbl\xe9"
                        "e"),
            std::string::npos)
      << legacy;

  ASSERT_EQ(
      Sectex({"convert", input, "--charset", "UTF-16LE", "-t", "xml", "-o", (dir.path() / "wide").string()})
          .exitCode,
      0);
  // Cuts the five characters of ".html" and adds ".xml", so section-001.html becomes
  // section-001.xml. This relies on both kinds of output numbering their sections alike.
  const std::string wide = ReadText(dir.path() / "wide" / file.substr(0, file.size() - 5).append(".xml"));
  // The length is given because the literal contains zero bytes, at the first of which a string
  // built from a plain pointer would end. Six bytes are three UTF-16 units, and the text starts
  // with "<" directly, without a byte order mark.
  EXPECT_EQ(wide.substr(0, 6), std::string("<\0?\0x\0", 6));
  EXPECT_NE(wide.find(std::string("C\0a\0f\0\xe9\0", 8)), std::string::npos);
  EXPECT_TRUE(WellFormedXml(dir.path() / "wide" / "index.xml"));
}

// Every page and the index name the document's language (here from the
// settings, as the reader finds it); a document that gives none gets no lang.
TEST(CliConvert, PagesCarryTheDocumentLanguage) {
  TempDir dir;
  // Works on the parts of the fixture instead of a finished file, so the settings can be put in
  // before the zip is written.
  auto parts = Report().Parts();
  parts["word/settings.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:themeFontLang w:val=\"de-CH\"/></w:settings>";
  WriteZip(dir.path() / "swiss.docx", parts);
  Report().Write(dir.path() / "plain.docx");
  for (const char *kind : {"html", "xml"}) {
    const fs::path out = dir.path() / kind;
    const CliResult result =
        Sectex({"convert", (dir.path() / "swiss.docx").string(), "-t", kind, "-o", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // HTML names the language on the root element with lang, and XML on its section element with
    // xml:lang. The XML text stops before the closing bracket, so more attributes may follow.
    const std::string expected =
        std::string(kind) == "html" ? "<html lang=\"de-CH\">" : "<section xml:lang=\"de-CH\"";
    // The count keeps the loop honest: with no pages written, the checks inside it would never run
    // and the test would pass.
    int pages = 0;
    for (const auto &[name, text] : Tree(out)) {
      if (name.ends_with(".json")) continue;
      ++pages;
      EXPECT_NE(text.find(expected), std::string::npos) << name;
      if (std::string(kind) == "xml") {
        EXPECT_TRUE(WellFormedXml(out / name)) << name;
      }
    }
    EXPECT_EQ(pages, 4) << kind;  // the index and three sections
  }
  const CliResult single = Sectex({"convert", (dir.path() / "swiss.docx").string(), "--single", "-"});
  EXPECT_EQ(single.out.find("<html lang=\"de-CH\">"), single.out.find("<html"));
  const CliResult none = Sectex({"convert", (dir.path() / "plain.docx").string(), "--single", "-"});
  EXPECT_NE(none.out.find("<html>\n"), std::string::npos);
  // The search covers xml:lang too, since that name ends in the same letters.
  EXPECT_EQ(none.out.find("lang="), std::string::npos);
}

TEST(CliConvert, ImagesLandInTheImagesFolderBesideTheSections) {
  // A 1x1 GIF.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
      "D\x01\x00;",
      43);
  TempDir dir;
  DocxFixture doc;
  doc.Heading(1, "Pictures").Paragraph("Below, a dot.").Image("dot.gif", gif, "a dot");
  doc.Write(dir.path() / "pictures.docx");
  const fs::path out = dir.path() / "out";
  const CliResult result = Sectex({"convert", (dir.path() / "pictures.docx").string(), "-o", out.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<fs::path> images;
  // Walking a folder that doesn't exist throws, so the check lets a missing folder show up as a
  // count of 0 in the assertion below.
  if (fs::exists(out / "images")) {
    for (const auto &entry : fs::directory_iterator(out / "images")) images.push_back(entry.path());
  }
  // Must stop the test on failure, since the lines below use the first element.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(ReadText(images[0]), gif);
  const std::string facts = JsonFacts(out / "sections.json");
  const std::string html = ReadText(out / FileOf(facts, "Pictures"));
  // The picture's name is taken from the folder, so the test fixes only that the page links to it
  // by a relative path, not how it is named.
  EXPECT_NE(html.find("src=\"images/" + images[0].filename().string() + "\""), std::string::npos) << html;
}

TEST(CliConvert, SingleFileAndStandardOutput) {
  TempDir dir;
  Report().Write(dir.path() / "report.docx");
  const std::string input = (dir.path() / "report.docx").string();
  const CliResult toStdout = Sectex({"convert", input, "-t", "text", "--single", "-"});
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  const size_t first = toStdout.out.find("Introduction"), last = toStdout.out.find("Second footnote text.");
  EXPECT_NE(first, std::string::npos);
  // A missing text gives npos, the largest size_t, which would pass the comparison below as a last
  // position. Hence both are checked first.
  EXPECT_NE(last, std::string::npos);
  EXPECT_LT(first, last);

  const fs::path single = dir.path() / "all.html";
  ASSERT_EQ(Sectex({"convert", input, "--single", single.string()}).exitCode, 0);
  const std::string html = ReadText(single);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // The search starts at 1 to pass over the doctype at position 0. A second one would mean that
  // whole pages had been strung together instead of one page written.
  EXPECT_EQ(html.find("<!DOCTYPE html>", 1), std::string::npos);
  EXPECT_NE(html.find("Results"), std::string::npos);
}

// A merged cell under a header row in a table without borders, tracked
// changes and a comment: what each becomes, and what the options change.
DocxFixture MarkedUpDocument() {
  // The text goes into the XML as it is, so callers must pass text that needs no escaping.
  const auto cell = [](const std::string &properties, const std::string &text) {
    return "<w:tc><w:tcPr>" + properties + "</w:tcPr><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
  };
  DocxFixture doc;
  // The rows are Name and Value, Both and 1, then an empty cell and 2. The restart mark opens the
  // merge at Both, and the bare vMerge below continues it, so two rows become one cell with
  // rowspan 2.
  doc.Heading(1, "Results")
      .Raw(
          "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"nil\"/></w:tblBorders></w:tblPr>"
          "<w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid>"
          "<w:tr><w:trPr><w:tblHeader/></w:trPr>" +
          cell("", "Name") + cell("", "Value") + "</w:tr><w:tr>" +
          cell("<w:vMerge w:val=\"restart\"/>", "Both") + cell("", "1") + "</w:tr><w:tr>" +
          cell("<w:vMerge/>", "") + cell("", "2") + "</w:tr></w:tbl>")
      .Raw(
          "<w:p><w:del w:id=\"1\" w:author=\"A\"><w:r><w:delText>old</w:delText></w:r></w:del>"
          "<w:ins w:id=\"2\" w:author=\"A\"><w:r><w:t>new</w:t></w:r></w:ins></w:p>")
      .ParagraphWithComment("Checked.", "Ann Lee", "2010-06-16T10:20:00Z", "Looks right.");
  return doc;
}

TEST(CliConvert, TablesChangesAndCommentsAsTheDocumentShowsThem) {
  TempDir dir;
  MarkedUpDocument().Write(dir.path() / "marked.docx");
  const std::string input = (dir.path() / "marked.docx").string();
  // Each call writes the same out.html and returns its text, so earlier results stay usable after
  // the next run. The check inside is an EXPECT, because a fatal ASSERT can only be used in a
  // function that returns void.
  const auto html = [&](std::vector<std::string> options) {
    const fs::path out = dir.path() / "out.html";
    std::vector<std::string> args = {"convert", input, "--single", out.string()};
    args.insert(args.end(), options.begin(), options.end());
    const CliResult result = Sectex(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return ReadText(out);
  };
  // Without options, insertions are kept, deletions are left out and comments are shown. The
  // comment's time 2010-06-16T10:20:00Z is cut down to the day.
  const std::string shown = html({});
  EXPECT_NE(shown.find("<table class=\"borderless\">\n<thead>\n<tr>\n<th>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<td rowspan=\"2\">\n<p>Both</p>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<p>new</p>"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("old"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<span class=\"comment-by\">Ann Lee, 2010-06-16</span> Looks right."),
            std::string::npos)
      << shown;

  // These options join name and value with an equals sign, while the run below passes them as two
  // arguments. Both forms have to work.
  const std::string rejected = html({"--track-changes=reject", "--comments=drop"});
  EXPECT_NE(rejected.find("<p>old</p>"), std::string::npos) << rejected;
  EXPECT_EQ(rejected.find("new"), std::string::npos) << rejected;
  EXPECT_EQ(rejected.find("Looks right."), std::string::npos) << rejected;

  const std::string all = html({"--track-changes", "all"});
  EXPECT_NE(all.find("<p><del>old</del><ins>new</ins></p>"), std::string::npos) << all;

  // An unknown value has to be refused with a message that names the option. Which exit code it
  // gives is left open, as long as it isn't 0.
  const CliResult wrong = Sectex({"convert", input, "--single", "-", "--track-changes=maybe"});
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.err.find("track-changes"), std::string::npos) << wrong.err;
}

TEST(CliToc, PrintsTheSectionTreeAsTextAndJson) {
  TempDir dir;
  Report().Write(dir.path() / "report.docx");
  const std::string input = (dir.path() / "report.docx").string();
  const CliResult tree = Sectex({"toc", input});
  ASSERT_EQ(tree.exitCode, 0) << tree.err;
  EXPECT_NE(tree.out.find("Introduction\n  Background\n"), std::string::npos) << tree.out;
  const CliResult json = Sectex({"toc", input, "--json"});
  ASSERT_EQ(json.exitCode, 0);
  // JsonFacts reads from a path, so the captured output goes through a file first.
  WriteText(dir.path() / "toc.json", json.out);
  EXPECT_NE(JsonFacts(dir.path() / "toc.json").find("Introduction | Background"), std::string::npos)
      << json.out;
}

// Level 0 for the untitled first section (the text before a first heading
// deeper than level 1), Word's lower heading styles as sub-sections of
// levels 7 to 9, titles on one tidy line.
TEST(CliToc, PrintsEveryLevelWithTidyTitles) {
  TempDir dir;
  DocxFixture doc;
  doc.Paragraph("Before any heading.")
      .Heading(7, "Seven")
      .Heading(1, "  Chapter \t one  ")
      .Heading(8, "Eight   and  a half ")
      .Heading(9, "Nine")
      .Heading(2, "Two");
  doc.Write(dir.path() / "deep.docx");
  const std::string input = (dir.path() / "deep.docx").string();
  const CliResult tree = Sectex({"toc", input});
  ASSERT_EQ(tree.exitCode, 0) << tree.err;
  // The indent is two spaces for each level below the first: 12 for level 7, 14 for level 8, 16
  // for level 9 and 2 for level 2. It follows the level alone, so Seven is indented by 12 although
  // nothing stands between it and section 1. Spaces and tabs inside a title shrink to one space,
  // and those at its ends go.
  EXPECT_EQ(tree.out,
            "1\n"
            "            Seven\n"
            "2 Chapter one\n"
            "              Eight and a half\n"
            "                Nine\n"
            "  Two\n");
  const CliResult json = Sectex({"toc", input, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // The JSON is matched as text, so the order of the keys and the spaces between them are part of
  // what is checked.
  EXPECT_NE(json.out.find(R"({"number": 1, "title": "", "level": 0,)"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"({"title": "Eight and a half", "level": 8,)"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"({"title": "Nine", "level": 9,)"), std::string::npos) << json.out;
}

TEST(CliTokens, ListsTheReadersTokens) {
  TempDir dir;
  Report().Write(dir.path() / "report.docx");
  const CliResult tokens = Sectex({"tokens", (dir.path() / "report.docx").string()});
  ASSERT_EQ(tokens.exitCode, 0) << tokens.err;
  EXPECT_NE(tokens.out.find("TextRun length="), std::string::npos);
  EXPECT_NE(tokens.out.find("text=\"Introduction\""), std::string::npos) << tokens.out.substr(0, 2000);
  EXPECT_NE(tokens.out.find("ParagraphEnd length=5"), std::string::npos);
}

TEST(CliFailures, ADamagedDocumentExitsWithFiveAndWritesNothing) {
  TempDir dir;
  Report().Write(dir.path() / "whole.docx");
  const std::string whole = ReadText(dir.path() / "whole.docx");
  // A zip keeps its directory at the end, so the first half of the file has lost it. The other
  // file was never a zip, and both must be reported as damaged.
  WriteText(dir.path() / "cut.docx", whole.substr(0, whole.size() / 2));
  WriteText(dir.path() / "text.docx", "this is not a zip archive");
  for (const char *name : {"cut.docx", "text.docx"}) {
    const CliResult result =
        Sectex({"convert", (dir.path() / name).string(), "-o", (dir.path() / "out").string()});
    EXPECT_EQ(result.exitCode, 5) << name << ": " << result.err;
    EXPECT_NE(result.err.find("damaged"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out")) << name;
  }
}

TEST(CliFailures, AReadOnlyOutputFolderExitsWithEight) {
  TempDir dir;
  Report().Write(dir.path() / "report.docx");
  // Root writes into folders without write permission; /proc refuses it too.
  fs::path locked = dir.path() / "locked";
  if (geteuid() == 0) {
    locked = "/proc";
  } else {
    fs::create_directory(locked);
    // Mode 0555 leaves reading and entering allowed but takes away writing, so the run fails when
    // it tries to create something and not when it looks at the folder.
    chmod(locked.c_str(), 0555);
  }
  const CliResult result = Sectex({"convert", (dir.path() / "report.docx").string(), "-o", locked.string()});
  EXPECT_EQ(result.exitCode, 8) << result.err;
  EXPECT_NE(result.err.find("cannot write to"), std::string::npos) << result.err;
  // Only the folder made here can be expected to be empty; /proc has its own entries.
  if (geteuid() != 0) {
    EXPECT_TRUE(fs::is_empty(locked));
  }
}

TEST(CliFailures, TooLittleMemoryExitsWithSixAndWritesNothing) {
  TempDir dir;
  const CliResult result =
      Sectex({"convert", SECTEX_SAMPLE, "--max-memory", "64K", "-o", (dir.path() / "out").string()});
  EXPECT_EQ(result.exitCode, 6) << result.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

TEST(CliBatch, ParallelConversionEqualsOneAtATime) {
  TempDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) {
    DocxFixture doc;
    // Document i has i + 1 sections, so doc0 has one and doc7 has eight. Headings and notes carry
    // the document's number, so content that strays from one parallel job into another makes the
    // trees differ.
    for (int s = 0; s <= i; ++s) {
      doc.Heading(1, "Part " + std::to_string(s) + " of doc " + std::to_string(i));
      doc.ParagraphWithFootnote("Body " + std::to_string(s),
                                "Note " + std::to_string(s) + "/" + std::to_string(i));
    }
    const fs::path path = dir.path() / ("doc" + std::to_string(i) + ".docx");
    doc.Write(path);
    inputs.push_back(path.string());
  }
  fs::copy_file(SECTEX_SAMPLE, dir.path() / "sample.docx");
  inputs.push_back((dir.path() / "sample.docx").string());

  std::vector<std::string> all = {"convert"};
  all.insert(all.end(), inputs.begin(), inputs.end());
  all.insert(all.end(), {"-j", "8", "-o", (dir.path() / "parallel").string()});
  ASSERT_EQ(Sectex(all).exitCode, 0);
  for (const std::string &input : inputs) {
    const std::string stem = fs::path(input).stem().string();
    // A single input writes straight into the given folder, while a batch makes a folder per input
    // named after its stem. Adding the stem here gives both trees the same relative paths.
    ASSERT_EQ(Sectex({"convert", input, "-o", (dir.path() / "alone" / stem).string()}).exitCode, 0) << input;
  }
  auto parallel = Tree(dir.path() / "parallel");
  const auto alone = Tree(dir.path() / "alone");
  // The batch adds its failure report and marks each folder complete.
  EXPECT_EQ(parallel["failures.jsonl"], "");
  parallel.erase("failures.jsonl");
  for (const std::string &input : inputs) {
    // Erasing returns the number of entries removed, so this line checks that the marker was there
    // and also takes it out before the comparison.
    EXPECT_EQ(parallel.erase(fs::path(input).stem().string() + "/.sectex-complete"), 1u) << input;
  }
  // Nine inputs must give more than 27 files, which keeps the comparison below from passing on two
  // empty or nearly empty trees.
  EXPECT_GT(parallel.size(), inputs.size() * 3);
  EXPECT_EQ(parallel, alone);
}

TEST(CliConvert, SpillingTheSpoolToATemporaryFileChangesNothing) {
  TempDir dir, spool;
  const std::string input = SECTEX_SAMPLE;
  // Both runs get --fixed-date, so apart from the output folder they differ only in the memory
  // limit and the temporary folder.
  ASSERT_EQ(Sectex({"convert", input, "--fixed-date", "-o", (dir.path() / "memory").string()}).exitCode, 0);
  setenv("TMPDIR", spool.path().c_str(), 1);
  const CliResult spilled =
      Sectex({"convert", input, "--fixed-date", "--memory-limit", "0", "-o", (dir.path() / "file").string()});
  // Comes before the assertion, which leaves the test at once on failure and would otherwise leave
  // the variable set for the tests that follow.
  unsetenv("TMPDIR");
  ASSERT_EQ(spilled.exitCode, 0) << spilled.err;
  EXPECT_EQ(Tree(dir.path() / "memory"), Tree(dir.path() / "file"));
  EXPECT_TRUE(fs::is_empty(spool.path()));  // the spool file is gone with the job
}

TEST(CliBatch, OneFailingDocumentDoesNotStopTheOthers) {
  TempDir dir;
  Report().Write(dir.path() / "good.docx");
  WriteText(dir.path() / "bad.docx", "not a document");
  const CliResult result = Sectex({"convert", (dir.path() / "good.docx").string(),
                                   (dir.path() / "bad.docx").string(), "-o", (dir.path() / "out").string()});
  // The batch finishes with the code of the failed document even though the other one was
  // converted.
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_NE(result.err.find("bad.docx"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "good" / "sections.json"));
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "bad"));
}

TEST(CliConvert, TheSampleDocumentSplitsIntoManySectionsWithNotes) {
  TempDir dir;
  const CliResult result = Sectex({"convert", SECTEX_SAMPLE, "-o", (dir.path() / "out").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string facts = JsonFacts(dir.path() / "out" / "sections.json");
  // The facts have one line per section, so more than three line ends mean at least four sections.
  EXPECT_GT(std::count(facts.begin(), facts.end(), '\n'), 3) << facts;
  bool notes = false;
  for (const auto &entry : fs::directory_iterator(dir.path() / "out")) {
    notes = notes || ReadText(entry.path()).find("class=\"notes\"") != std::string::npos;
  }
  EXPECT_TRUE(notes);
}

// A line break keeps the words on either side apart wherever a title or a
// text is plain: the section tree, the chunks' titles and texts, a heading
// in Markdown; a code block keeps its lines; a table cell stays on one line.
TEST(CliConvert, LineBreaksKeepTheWordsApart) {
  TempDir dir;
  DocxFixture doc;
  doc.Markup(
         "<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>First</w:t><w:br/><w:t>Second</w:t></w:r>")
      .Markup("<w:r><w:t>Line one</w:t><w:br/><w:t>line two</w:t></w:r>")
      .Markup(
          "<w:pPr><w:pStyle w:val=\"SourceCode\"/></w:pPr><w:r><w:t>code one</w:t><w:br/><w:t>code two</w:t>"
          "<w:br/></w:r>")
      .Raw(
          "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell a</w:t><w:br/><w:t>cell b</w:t></w:r></w:p></w:tc>"
          "<w:tc><w:p><w:r><w:t>c</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
  auto parts = doc.Parts();
  std::string &styles = parts["word/styles.xml"];
  // The style has to go inside the root element, hence before its closing tag. The variable is a
  // reference into parts, so the zip written below contains the change.
  styles.insert(
      styles.rfind("</w:styles>"),
      "<w:style w:type=\"paragraph\" w:styleId=\"SourceCode\"><w:name w:val=\"Source Code\"/></w:style>");
  WriteZip(dir.path() / "breaks.docx", parts);
  const std::string input = (dir.path() / "breaks.docx").string();

  // The same breaks turn into different things: a space in titles, a line end in JSON text, two
  // spaces and a line end in a Markdown paragraph, and <br> in a Markdown table cell. The break at
  // the end of the code paragraph adds no empty line. In the raw strings \n is a backslash and an
  // n, as JSON writes it.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  } cases[] = {
      {{"toc", input}, {"1 First Second\n"}},
      {{"convert", input, "-t", "json", "--single", "-"},
       {R"("heading_path":["First Second"],"title":"First Second","id":"first-second")",
        R"("text":"Line one\nline two\n\ncode one\ncode two\n\ncell a cell b | c")"}},
      {{"convert", input, "-t", "md", "--single", "-"},
       {"# <a id=\"first-second\"></a>First Second\n", "Line one  \nline two\n",
        "```\ncode one\ncode two\n```\n", "| cell a<br>cell b | c |"}},
  };
  for (const auto &c : cases) {
    const CliResult result = Sectex(c.args);
    ASSERT_EQ(result.exitCode, 0) << c.args[0] << ": " << result.err;
    for (const std::string &expected : c.expected)
      EXPECT_NE(result.out.find(expected), std::string::npos) << expected << "\n" << result.out;
  }
}

// Headings in other scripts keep their letters in their ids; the index
// links to them with the id percent-encoded, and every kind agrees.
TEST(CliConvert, HeadingIdsKeepTheLettersOfEveryScript) {
  TempDir dir;
  DocxFixture doc;
  doc.Heading(1, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80")  // Привет, мир
      .Paragraph("Body.")
      .Heading(2, "\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97 2")  // 見出し 2
      .Paragraph("More.");
  doc.Write(dir.path() / "scripts.docx");
  const std::string input = (dir.path() / "scripts.docx").string();
  // The id is the heading in small letters, without the comma and with a hyphen for the space.
  const std::string sectionId = "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82-\xd0\xbc\xd0\xb8\xd1\x80";
  const std::string subId = "\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97-2";

  const fs::path html = dir.path() / "html";
  ASSERT_EQ(Sectex({"convert", input, "-o", html.string()}).exitCode, 0);
  const std::string facts = JsonFacts(html / "sections.json");
  const std::string file =
      FileOf(facts, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80");
  const std::string page = ReadText(html / file);
  EXPECT_NE(page.find("<h1 id=\"" + sectionId + "\">"), std::string::npos) << page;
  EXPECT_NE(page.find("<h2 id=\"" + subId + "\">"), std::string::npos) << page;
  const std::string index = ReadText(html / "index.html");
  // Each of the three characters takes three bytes in UTF-8 and each byte becomes one %XX, so the
  // first is %E8%A6%8B. The page's own id above keeps the raw letters, which a browser matches
  // after decoding the link.
  EXPECT_NE(index.find("href=\"" + file + "#%E8%A6%8B%E5%87%BA%E3%81%97-2\""), std::string::npos) << index;

  const fs::path xml = dir.path() / "xml";
  ASSERT_EQ(Sectex({"convert", input, "-t", "xml", "-o", xml.string()}).exitCode, 0);
  // Ids with such letters must also leave the XML pages well formed.
  for (const auto &entry : fs::directory_iterator(xml)) {
    if (entry.path().extension() == ".xml") {
      EXPECT_TRUE(WellFormedXml(entry.path())) << entry.path();
    }
  }

  const CliResult markdown = Sectex({"convert", input, "-t", "md", "--single", "-"});
  EXPECT_NE(markdown.out.find("<a id=\"" + subId + "\"></a>"), std::string::npos) << markdown.out;
  const CliResult chunks = Sectex({"convert", input, "-t", "json", "--single", "-"});
  EXPECT_NE(chunks.out.find("\"id\":\"" + sectionId + "\""), std::string::npos) << chunks.out;
  EXPECT_NE(chunks.out.find("\"id\":\"" + subId + "\""), std::string::npos) << chunks.out;
}

}  // namespace
}  // namespace sectex::test
