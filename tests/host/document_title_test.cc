// The document's own title, author and dates, from its core properties, in
// index.html, the single file and the JSON chunks; the file name where the
// document gives no title.
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Puts --modules and its folder before the caller's arguments, so the command word, such as
// convert, comes third. args is taken by value, so the insertion changes only this copy.
CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

// A DOCX whose package names docProps/core.xml with these elements (none:
// no core properties at all).
void WriteDocx(const fs::path &path, const char *coreElements) {
  DocxFixture doc;
  doc.Heading(1, "First heading").Paragraph("Body text.");
  // Parts() returns a fresh map, so the entries set below belong to this package and not to the
  // fixture.
  auto parts = doc.Parts();
  // Null keeps the fixture's own parts, whose package relationships name the main document alone;
  // that is the case of a document without core properties.
  if (coreElements) {
    parts["docProps/core.xml"] =
        std::string(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
            "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">") +
        coreElements + "</cp:coreProperties>";
    // This replaces the fixture's whole relationships part, so rId1 has to be repeated beside the
    // new rId2; without it the package would no longer point to word/document.xml.
    parts["_rels/.rels"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
        "Target=\"docProps/core.xml\"/></Relationships>";
  }
  WriteZip(path, parts);
}

// A flat OpenDocument text with these office:meta elements.
void WriteFlatOdt(const fs::path &path, const char *metaElements) {
  // metaElements goes in as it is, so it must be well-formed and keep to the prefixes declared
  // here. The pointer must not be null, since it is appended to a std::string.
  WriteText(path,
            std::string("<?xml version=\"1.0\"?><office:document "
                        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" "
                        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:meta>") +
                metaElements +
                "</office:meta><office:body><office:text><text:h text:outline-level=\"1\">First "
                "heading</text:h><text:p>Body text.</text:p></office:text></office:body></office:document>");
}

// Each case writes one input and converts it three times: to a folder, to a single file on
// standard output and to JSON on standard output. The same title must come out of all three,
// escaped as the format asks.
TEST(DocumentTitle, ComesFromThePropertiesElseTheFileName) {
  // In the first case the entities are decoded, the line break and the runs of spaces shrink to
  // one space each, and the result is escaped anew: &, <, > and double quotes in HTML, only the
  // double quotes in JSON. A title of one space counts as none, so empty-title.docx falls back to
  // empty-title.
  const struct {
    const char *file;
    const char *properties;  // core.xml or office:meta elements; null for none
    const char *htmlTitle;   // as <title> and <h1> hold it
    const char *jsonDocument;
  } cases[] = {
      {"markup.docx",
       "<dc:title>Q&amp;A &lt;Notes&gt;\n  on   \"tabs\"</dc:title><dc:creator>Ann O'Neil</dc:creator>"
       "<dcterms:created>2024-03-01T09:30:00Z</dcterms:created>"
       "<dcterms:modified>2024-03-02T10:00:00Z</dcterms:modified>",
       "Q&amp;A &lt;Notes&gt; on &quot;tabs&quot;",
       R"("document":{"file":"markup.docx","title":"Q&A <Notes> on \"tabs\"","author":"Ann O'Neil",)"
       R"("created":"2024-03-01T09:30:00Z","modified":"2024-03-02T10:00:00Z"})"},
      {"empty-title.docx", "<dc:title> </dc:title><dc:creator>Bo</dc:creator>", "empty-title",
       R"("document":{"file":"empty-title.docx","title":"empty-title","author":"Bo","created":"","modified":""})"},
      {"no-core.docx", nullptr, "no-core",
       R"("document":{"file":"no-core.docx","title":"no-core","author":"","created":"","modified":""})"},
      {"meta.fodt",
       "<dc:title>Caf\xc3\xa9 &amp; bar</dc:title><meta:initial-creator>Cy</meta:initial-creator>"
       "<meta:creation-date>2023-01-05T08:00:00</meta:creation-date><dc:date>2023-02-06T09:00:00</dc:date>",
       "Caf\xc3\xa9 &amp; bar",
       R"("document":{"file":"meta.fodt","title":"Café & bar","author":"Cy",)"
       R"("created":"2023-01-05T08:00:00","modified":"2023-02-06T09:00:00"})"},
      {"empty-meta.fodt", "<dc:title></dc:title>", "empty-meta",
       R"("document":{"file":"empty-meta.fodt","title":"empty-meta","author":"","created":"","modified":""})"},
  };
  // One folder serves all cases, so the file names in the table must differ.
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path input = dir.path() / c.file;
    if (fs::path(c.file).extension() == ".fodt") {
      WriteFlatOdt(input, c.properties ? c.properties : "");
    } else {
      WriteDocx(input, c.properties);
    }
    // The whole file name is kept, so meta.fodt goes to meta.fodt.out and cannot collide with its
    // own input.
    const fs::path out = dir.path() / (std::string(c.file) + ".out");
    const CliResult folder = Sectex({"convert", input.string(), "-o", out.string()});
    ASSERT_EQ(folder.exitCode, 0) << folder.err;
    const std::string index = ReadText(out / "index.html");
    EXPECT_NE(index.find("<title>" + std::string(c.htmlTitle) + "</title>"), std::string::npos) << index;
    EXPECT_NE(index.find("<h1>" + std::string(c.htmlTitle) + "</h1>"), std::string::npos) << index;

    const CliResult single = Sectex({"convert", input.string(), "--single", "-"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_NE(single.out.find("<title>" + std::string(c.htmlTitle) + "</title>"), std::string::npos);

    const CliResult chunks = Sectex({"convert", input.string(), "-t", "json", "--single", "-"});
    ASSERT_EQ(chunks.exitCode, 0) << chunks.err;
    // Position 0 means that the output starts with the document object; the brace is added here
    // because the expected text begins at its key. A match further in would fail.
    EXPECT_EQ(chunks.out.find(std::string("{") + c.jsonDocument), 0u) << chunks.out;
  }
}

}  // namespace
}  // namespace sectex::test
