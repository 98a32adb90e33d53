// The output side under attack: images that a document names many times or
// makes huge, SVG that carries scripts, disks that fill, and the places the
// output goes to (devices, symlinks, folders that hold files already,
// conversions racing for one folder). Each case shows the fault and then
// the sound behaviour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/batch.h"
#include "host/conversion.h"
#include "host/job_session.h"
#include "host/memory_output.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// A PNG signature and header, then filler that does not compress (the
// reader refuses parts that inflate far beyond their size): a PNG to the
// converters.
std::string PngOf(size_t bytes) {
  static const char kHeader[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0";
  std::string png(kHeader, sizeof kHeader - 1);
  uint32_t seed = static_cast<uint32_t>(bytes);
  while (png.size() < bytes) png += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return png;
}

host::JobSettings Settings() {
  host::JobSettings settings;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  return settings;
}

std::vector<std::string> FilesIn(const fs::path &dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(dir, error)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

// The relationship targets of the fixture's images, "media/<name>", spelt
// with the letters' case of `variant` (bit k: letter k upper case).
std::string CaseVariant(const std::string &target, unsigned variant) {
  std::string spelt = target;
  unsigned bit = 0;
  for (char &c : spelt) {
    if (!std::isalpha(static_cast<unsigned char>(c))) continue;
    if (variant >> bit++ & 1) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return spelt;
}

// One stored image referenced under 300 spellings of its part name: one
// copy (the reader finds parts whatever their case; the copies used to be
// told apart by the spelling, 300 files of the same bytes).
TEST(OutputTraps, OneImageUnderManySpellingsIsCopiedOnce) {
  TempDir work;
  constexpr unsigned kSpellings = 300;
  DocxFixture doc;
  doc.Heading(1, "Pictures");
  for (unsigned i = 0; i < kSpellings; ++i) doc.Image("pic.png", PngOf(5000), "");
  auto parts = doc.Parts();
  std::string &rels = parts["word/_rels/document.xml.rels"];
  unsigned variant = 0;
  for (size_t at = rels.find("Target=\"media/pic.png\""); at != std::string::npos;
       at = rels.find("Target=\"media/pic.png\"", at + 1)) {
    rels.replace(at + 8, 13, CaseVariant("media/pic.png", variant++));
  }
  ASSERT_EQ(variant, kSpellings);
  WriteZip(work.path() / "spellings.docx", parts);
  const auto report = host::ConvertToDirectory(BuiltModule(), Settings(), work.path() / "spellings.docx",
                                               work.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  EXPECT_EQ(FilesIn(work.path() / "out" / "images"), std::vector<std::string>{"pic.png"});
}

// Past the byte budget of a document's images, images are left out with a
// warning; the document still converts.
TEST(OutputTraps, ImagesPastTheByteBudgetAreLeftOutWithAWarning) {
  TempDir work;
  DocxFixture doc;
  doc.Heading(1, "Pictures");
  for (int i = 0; i < 5; ++i) doc.Image("p" + std::to_string(i) + ".png", PngOf(40000 + i), "");
  doc.Write(work.path() / "big.docx");
  host::JobSettings settings = Settings();
  settings.imageByteBudget = 100000;
  const auto report =
      host::ConvertToDirectory(BuiltModule(), settings, work.path() / "big.docx", work.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  EXPECT_EQ(FilesIn(work.path() / "out" / "images").size(), 2u);
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_NE(report.warnings[0].find("3 images were left out"), std::string::npos) << report.warnings[0];

  // The command says so on standard error and exits 0; the flag sets the budget.
  const CliResult cli = Sectex({"convert", (work.path() / "big.docx").string(), "-o",
                                (work.path() / "cli").string(), "--max-image-bytes", "100K"});
  EXPECT_EQ(cli.exitCode, 0) << cli.err;
  EXPECT_NE(cli.err.find("warning: 3 images were left out"), std::string::npos) << cli.err;
}

// An SVG image keeps its drawing and loses what runs or fetches anything.
TEST(OutputTraps, SvgIsCopiedWithoutScriptsOrExternalReferences) {
  TempDir work;
  const std::string svg =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
      "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
      "height=\"10\" onload=\"alert(1)\"><?xml-stylesheet href=\"http://evil/x.css\"?>"
      "<script>alert(2)</script><svg:script xmlns:svg=\"http://www.w3.org/2000/svg\">alert(3)</svg:script>"
      "<style>@import url(http://evil/y.css);</style><style>.a{fill:url(#g)}</style>"
      "<defs><linearGradient id=\"g\"/></defs>"
      "<a xlink:href=\"javascript:alert(4)\"><rect width=\"5\" height=\"5\" ONCLICK=\"alert(5)\" "
      "fill=\"url(#g)\"/></a>"
      "<image href=\"http://evil/track.png\"/><image xlink:href=\"data:image/png;base64,AAAA\"/>"
      "<image href=\"data:image/svg+xml;base64,AAAA\"/><use href=\"#g\"/>"
      "<rect style=\"fill:url(https://evil/z)\"/>"
      "<foreignObject><body xmlns=\"http://www.w3.org/1999/xhtml\"><iframe src=\"javascript:alert(6)\"/>"
      "</body></foreignObject>"
      "<set attributeName=\"href\" to=\"javascript:alert(7)\"/><!-- note --><circle r=\"2\">&amp;</circle>"
      "</svg>";
  DocxFixture doc;
  doc.Heading(1, "Drawing").Image("drawing.svg", svg, "");
  doc.Write(work.path() / "svg.docx");
  const auto report =
      host::ConvertToDirectory(BuiltModule(), Settings(), work.path() / "svg.docx", work.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  const std::string copied = ReadText(work.path() / "out" / "images" / "drawing.svg");
  EXPECT_EQ(copied,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "width=\"10\" height=\"10\"><style></style><style>.a{fill:url(#g)}</style>"
            "<defs><linearGradient id=\"g\"></linearGradient></defs>"
            "<a><rect width=\"5\" height=\"5\" fill=\"url(#g)\"></rect></a>"
            "<image></image><image xlink:href=\"data:image/png;base64,AAAA\"></image><image></image>"
            "<use href=\"#g\"></use><rect></rect><circle r=\"2\">&amp;</circle></svg>");
  // An SVG that declares entities is left out, not expanded.
  DocxFixture entities;
  entities.Heading(1, "Drawing")
      .Image("laughs.svg",
             "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"aaaa\">]><svg "
             "xmlns=\"http://www.w3.org/2000/svg\">&a;</svg>",
             "");
  entities.Write(work.path() / "entities.docx");
  const auto second = host::ConvertToDirectory(BuiltModule(), Settings(), work.path() / "entities.docx",
                                               work.path() / "second");
  ASSERT_FALSE(second.failure) << second.failure.message;
  EXPECT_FALSE(fs::exists(work.path() / "second" / "images" / "laughs.svg"));
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k)
      group = group << 8 | (i + k < bytes.size() ? static_cast<uint8_t>(bytes[i + k]) : 0u);
    for (size_t k = 0; k < 4; ++k)
      text += i + k <= bytes.size() ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

// --embed-images writes each image into the HTML as a data: URI of the
// very bytes an image file would get (SVG sanitised alike), writes no image
// folder, and keeps to the byte budget; the other kinds refuse it.
TEST(OutputTraps, EmbeddedImagesAreTheCopiesAsDataUris) {
  TempDir work;
  DocxFixture doc;
  doc.Heading(1, "Pictures")
      .Image("p.png", PngOf(3001), "")
      .Image("q.png", PngOf(3002), "")
      .Image("drawing.svg",
             "<svg xmlns=\"http://www.w3.org/2000/svg\" onload=\"alert(1)\"><script>alert(2)</script>"
             "<rect width=\"5\" height=\"5\"/></svg>",
             "")
      .Heading(1, "Again")
      .Image("p.png", PngOf(3001), "");
  const fs::path input = work.path() / "pictures.docx";
  doc.Write(input);
  const CliResult files = Sectex({"convert", input.string(), "-o", (work.path() / "files").string()});
  ASSERT_EQ(files.exitCode, 0) << files.err;
  const CliResult embedded =
      Sectex({"convert", input.string(), "-o", (work.path() / "embedded").string(), "--embed-images"});
  ASSERT_EQ(embedded.exitCode, 0) << embedded.err;
  EXPECT_EQ(
      FilesIn(work.path() / "embedded"),
      (std::vector<std::string>{"index.html", "section-001.html", "section-002.html", "sections.json"}));
  const std::string first = ReadText(work.path() / "embedded" / "section-001.html");
  const std::vector<std::pair<std::string, std::string>> types = {
      {"p.png", "image/png"}, {"q.png", "image/png"}, {"drawing.svg", "image/svg+xml"}};
  for (const auto &[name, type] : types) {
    const std::string uri =
        "src=\"data:" + type + ";base64," + Base64(ReadText(work.path() / "files" / "images" / name)) + "\"";
    EXPECT_NE(first.find(uri), std::string::npos) << name << "\n" << first;
  }
  EXPECT_EQ(first.find("alert"), std::string::npos) << first;
  EXPECT_NE(ReadText(work.path() / "embedded" / "section-002.html").find("src=\"data:image/png;base64,"),
            std::string::npos);

  // Every use is written out and counted: a budget for two PNG URIs (4K
  // each) and the SVG leaves out the second use of p.png.
  const CliResult budget = Sectex({"convert", input.string(), "-o", (work.path() / "budget").string(),
                                   "--embed-images", "--max-image-bytes", "10000"});
  EXPECT_EQ(budget.exitCode, 0) << budget.err;
  EXPECT_NE(budget.err.find("1 image was left out"), std::string::npos) << budget.err;
  EXPECT_EQ(ReadText(work.path() / "budget" / "section-002.html").find("data:"), std::string::npos);

  // One file, or standard output, gets no NAME_images folder.
  const CliResult single =
      Sectex({"convert", input.string(), "--single", (work.path() / "one.html").string(), "--embed-images"});
  EXPECT_EQ(single.exitCode, 0) << single.err;
  EXPECT_FALSE(fs::exists(work.path() / "one_images"));
  EXPECT_NE(ReadText(work.path() / "one.html").find("data:image/svg+xml;base64,"), std::string::npos);
  const CliResult piped = Sectex({"convert", input.string(), "--single", "-", "--embed-images"});
  EXPECT_NE(piped.out.find("data:image/png;base64,"), std::string::npos);

  for (const char *kind : {"text", "xml", "md", "json"}) {
    const CliResult refused = Sectex(
        {"convert", input.string(), "-t", kind, "-o", (work.path() / kind).string(), "--embed-images"});
    EXPECT_EQ(refused.exitCode, 2) << kind;
    EXPECT_NE(refused.err.find("--embed-images works with HTML output"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(work.path() / kind));
  }
  // The library refuses it too, for the binding's callers.
  host::JobSettings settings = Settings();
  settings.kind = host::OutputKind::kMarkdown;
  settings.module.embedImages = true;
  const auto report = host::ConvertToDirectory(BuiltModule(), settings, input, work.path() / "library");
  EXPECT_EQ(report.failure.kind, host::FailureKind::kUsage);
  EXPECT_FALSE(fs::exists(work.path() / "library"));
}

// An image that cannot be written (here: the file size limit of the
// process, as a full disk would) fails the document with exit 8 and leaves
// nothing; it used to be dropped with its <img> and the command exited 0.
TEST(OutputTraps, AnImageThatCannotBeWrittenFailsTheDocument) {
  TempDir work;
  DocxFixture doc;
  doc.Heading(1, "Pictures").Paragraph("Before.").Image("large.png", PngOf(600000), "").Paragraph("After.");
  doc.Write(work.path() / "large.docx");
  const std::string command =
      "trap '' XFSZ; ulimit -f 400; exec '" + std::string(SECTEX_CLI) + "' --modules '" + SECTEX_MODULE_DIR +
      "' convert '" + (work.path() / "large.docx").string() + "' -o '" + (work.path() / "out").string() + "'";
  const CliResult result = RunCli("/bin/sh", {"-c", command});
  EXPECT_EQ(result.exitCode, 8) << result.err;
  EXPECT_NE(result.err.find("cannot write an image"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(work.path() / "out"));
  EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"large.docx"});
}

// A document whose second section holds a note of one kind (the notes are
// read from the document again when they are written).
std::map<std::string, std::string> NotedBook(const std::string &kind) {
  DocxFixture doc;
  doc.Heading(1, "One").Paragraph("First.").Heading(1, "Two");
  if (kind == "footnote") doc.ParagraphWithFootnote("Noted.", "The footnote.");
  if (kind == "comment") doc.ParagraphWithComment("Noted.", "Ann", "2024-01-01T00:00:00Z", "The comment.");
  if (kind == "endnote")
    doc.Raw("<w:p><w:r><w:t>Noted.</w:t></w:r><w:r><w:endnoteReference w:id=\"1\"/></w:r></w:p>");
  auto parts = doc.Parts();
  if (kind == "endnote") {
    parts["word/endnotes.xml"] =
        "<w:endnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:endnote w:id=\"1\"><w:p><w:r><w:t>The endnote.</w:t></w:r></w:p></w:endnote></w:endnotes>";
  }
  return parts;
}

// Notes that cannot be read when they are written (here the document is cut
// short while the first section renders, as a file replaced under a running
// conversion would be) fail the document, for every kind of note and every
// kind of output, and leave nothing; the notes used to be left out and the
// conversion succeeded.
TEST(OutputTraps, NotesThatCannotBeReadFailTheDocument) {
  const struct {
    const char *name;
    host::OutputKind kind;
    bool single;
  } outputs[] = {{"folder", host::OutputKind::kHtml, false},
                 {"single file", host::OutputKind::kText, true},
                 {"chunks", host::OutputKind::kJson, false}};
  for (const char *note : {"footnote", "endnote", "comment"}) {
    for (const auto &output : outputs) {
      SCOPED_TRACE(std::string(note) + " into " + output.name);
      TempDir work;
      const fs::path input = work.path() / "noted.docx";
      WriteZip(input, NotedBook(note));
      host::JobSettings settings = Settings();
      settings.kind = output.kind;
      const fs::path out = work.path() / "out";
      // Whole, the document converts with its note.
      const auto whole = output.single ? host::ConvertToFile(BuiltModule(), settings, input, out)
                                       : host::ConvertToDirectory(BuiltModule(), settings, input, out);
      ASSERT_FALSE(whole.failure) << whole.failure.message;
      std::string written;
      if (output.single) {
        std::ifstream in(out, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      } else {
        for (const auto &[name, bytes] : ReadTree(out)) written += bytes;
      }
      EXPECT_NE(written.find(std::string("The ") + note), std::string::npos);
      fs::remove_all(out);

      settings.progress = [&input](double) { fs::resize_file(input, 0); };
      const auto cut = output.single ? host::ConvertToFile(BuiltModule(), settings, input, out)
                                     : host::ConvertToDirectory(BuiltModule(), settings, input, out);
      EXPECT_EQ(cut.failure.kind, host::FailureKind::kDamaged) << cut.failure.message;
      EXPECT_NE(cut.failure.message.find("notes"), std::string::npos) << cut.failure.message;
      EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"noted.docx"});
    }
  }
}

// A section whose footnote holds a picture; its body holds none.
std::map<std::string, std::string> PictureInAFootnote() {
  DocxFixture doc;
  doc.Heading(1, "One").ParagraphWithFootnote("Noted.", "NOTE").Image("p.png", PngOf(3000), "");
  auto parts = doc.Parts();
  std::string &body = parts["word/document.xml"];
  const size_t from = body.find("<w:p><w:r><w:drawing>");
  const size_t to = body.find("</w:p>", from) + 6;
  const std::string picture = body.substr(from, to - from);
  body.erase(from, to - from);
  std::string &notes = parts["word/footnotes.xml"];
  const std::string text = "<w:p><w:r><w:t xml:space=\"preserve\">NOTE</w:t></w:r></w:p>";
  notes.replace(notes.find(text), text.size(), picture);
  notes.insert(notes.find("<w:footnotes ") + 13,
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" ");
  parts["word/_rels/footnotes.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rIdImage1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/p.png\"/></Relationships>";
  return parts;
}

// A picture in a note that cannot be written fails the notes, also when the
// body and the notes are rendered apart (as the Python binding does); the
// failure used to be seen only by a caller that rendered both at once.
TEST(OutputTraps, AnImageInANoteThatCannotBeWrittenFailsTheNotes) {
  TempDir work;
  const fs::path input = work.path() / "pictured.docx";
  WriteZip(input, PictureInAFootnote());
  const host::JobSettings settings = Settings();
  const struct {
    const char *name;
    fs::path imageDir;
    bool written;
  } cases[] = {{"a folder that can be written", work.path() / "images", true},
               {"a folder below a file", work.path() / "pictured.docx" / "images", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host::JobSession session(BuiltModule(), settings);
    const std::string imageDir = c.imageDir.string();
    ASSERT_FALSE(session.Begin(input, host::JobSession::Mode::kSections, imageDir.c_str(), "images/"));
    ASSERT_EQ(session.sections().size(), 1u);
    host::MemoryOutput body, notes;
    const host::Failure bodyFailure = session.RenderBody(session.sections()[0], body);
    EXPECT_FALSE(bodyFailure) << bodyFailure.message;
    EXPECT_EQ(body.text().find("<img"), std::string::npos);
    const host::Failure notesFailure = session.RenderNotes(session.sections()[0], notes);
    if (c.written) {
      EXPECT_FALSE(notesFailure) << notesFailure.message;
      EXPECT_NE(notes.text().find("<img"), std::string::npos) << notes.text();
      EXPECT_EQ(session.imageFiles(), std::vector<std::string>{"p.png"});
    } else {
      EXPECT_EQ(notesFailure.kind, host::FailureKind::kOutput);
      EXPECT_NE(notesFailure.message.find("cannot write an image"), std::string::npos)
          << notesFailure.message;
    }
  }
}

// A picture whose stored bytes are damaged is left out, in a note as in the
// body: the document converts (a damaged picture in a note must not pass for
// notes that could not be read).
TEST(OutputTraps, ADamagedPictureInANoteIsLeftOut) {
  TempDir work;
  const fs::path input = work.path() / "damaged.docx";
  WriteZip(input, PictureInAFootnote());
  std::string zip;
  {
    std::ifstream in(input, std::ios::binary);
    zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The picture's local header, then its data: some bytes into it, flipped.
  const std::string name = "word/media/p.png";
  const size_t header = zip.find(name) - 30;
  const size_t data = header + 30 + name.size() + static_cast<uint8_t>(zip[header + 28]);
  for (size_t i = 200; i < 260; ++i) zip[data + i] = static_cast<char>(~zip[data + i]);
  std::ofstream(input, std::ios::binary | std::ios::trunc) << zip;

  const auto report = host::ConvertToDirectory(BuiltModule(), Settings(), input, work.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  const std::string section = ReadTree(work.path() / "out")["section-001.html"];
  EXPECT_NE(section.find("Noted."), std::string::npos);
  EXPECT_EQ(section.find("<img"), std::string::npos) << section;
}

// The same when the reading of a note fails part-way: the notes part is
// already open from the first section's note, and the second section's long
// note needs more of the document than is left once it is cut short.
TEST(OutputTraps, ANoteWhoseReadingFailsPartWayFailsTheDocument) {
  TempDir work;
  const fs::path input = work.path() / "two.docx";
  uint32_t seed = 7;
  std::string longNote(2000000, ' ');
  for (char &c : longNote) c = static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
  DocxFixture doc;
  doc.Heading(1, "One")
      .ParagraphWithFootnote("A.", "Short.")
      .Heading(1, "Two")
      .ParagraphWithFootnote("B.", longNote);
  doc.Write(input);
  host::JobSettings settings = Settings();
  // Cut once the second section's file is being written.
  settings.progress = [&](double) {
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(work.path(), error))
      if (fs::exists(entry.path() / "section-002.html", error)) fs::resize_file(input, 0, error);
  };
  const auto report = host::ConvertToDirectory(BuiltModule(), settings, input, work.path() / "out");
  EXPECT_EQ(report.failure.kind, host::FailureKind::kDamaged) << report.failure.message;
  EXPECT_NE(report.failure.message.find("the notes cannot be written"), std::string::npos)
      << report.failure.message;
  EXPECT_EQ(FilesIn(work.path()), std::vector<std::string>{"two.docx"});
}

DocxFixture Book() {
  DocxFixture doc;
  doc.Heading(1, "One")
      .Paragraph("First.")
      .Image("p.png", PngOf(3000), "")
      .Heading(1, "Two")
      .Paragraph("Second.");
  return doc;
}

// --single on what is not a regular file writes into it where it is: a
// FIFO stays a FIFO, /dev/stdout reaches standard output, /dev/null stays
// a device; a symlink is followed and stays a symlink. All of them used to
// be renamed over (and /dev/stdout got nothing).
TEST(OutputTraps, SingleFileWritesDevicesFifosAndSymlinksInPlace) {
  TempDir work;
  Book().Write(work.path() / "book.docx");
  const std::string input = (work.path() / "book.docx").string();

  const CliResult toStdout = Sectex({"convert", input, "-t", "text", "--single", "/dev/stdout"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_NE(toStdout.out.find("Second."), std::string::npos);

  const fs::path fifo = work.path() / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string command = "cat '" + fifo.string() + "' > '" + (work.path() / "from-fifo").string() +
                              "' & '" + SECTEX_CLI + "' --modules '" + SECTEX_MODULE_DIR + "' convert '" +
                              input + "' -t text --single '" + fifo.string() +
                              "'; status=$?; wait; exit $status";
  const CliResult throughFifo = RunCli("/bin/sh", {"-c", command});
  EXPECT_EQ(throughFifo.exitCode, 0) << throughFifo.err;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_NE(ReadText(work.path() / "from-fifo").find("Second."), std::string::npos);

  const CliResult toNull = Sectex({"convert", input, "--single", "/dev/null"});
  EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  fs::create_directory(work.path() / "real");
  fs::create_symlink(work.path() / "real" / "book.html", work.path() / "link.html");
  const CliResult throughLink = Sectex({"convert", input, "--single", (work.path() / "link.html").string()});
  EXPECT_EQ(throughLink.exitCode, 0) << throughLink.err;
  EXPECT_TRUE(fs::is_symlink(work.path() / "link.html"));
  EXPECT_NE(ReadText(work.path() / "real" / "book.html").find("Second."), std::string::npos);
  // Images go beside the link's target, in the file's own folder.
  EXPECT_EQ(FilesIn(work.path() / "real" / "book_images"), std::vector<std::string>{"p.png"});
  EXPECT_NE(ReadText(work.path() / "real" / "book.html").find("src=\"book_images/p.png\""),
            std::string::npos);
}

// Images beside a single file go into NAME_images/, and a file already
// there keeps its bytes: the new image takes another name. The user's
// images/p.png used to be overwritten without a word.
TEST(OutputTraps, SingleFileImagesNeverOverwriteFilesThere) {
  TempDir work;
  Book().Write(work.path() / "book.docx");
  fs::create_directory(work.path() / "images");
  WriteText(work.path() / "images" / "p.png", "the user's own");
  fs::create_directory(work.path() / "out_images");
  WriteText(work.path() / "out_images" / "p.png", "also the user's");
  const fs::path out = work.path() / "out.html";
  const CliResult result =
      Sectex({"convert", (work.path() / "book.docx").string(), "--single", out.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadText(work.path() / "images" / "p.png"), "the user's own");
  EXPECT_EQ(ReadText(work.path() / "out_images" / "p.png"), "also the user's");
  EXPECT_EQ(FilesIn(work.path() / "out_images"), (std::vector<std::string>{"p-2.png", "p.png"}));
  EXPECT_NE(ReadText(out).find("src=\"out_images/p-2.png\""), std::string::npos);
}

// Converting again into a folder replaces the earlier conversion whole: its
// files that the new one does not write go (they are listed in its
// sections.json), the user's files stay, and a commit that fails half-way
// puts everything back. It used to stop at the first failure with a mix of
// old and new files.
TEST(OutputTraps, CommittingIntoAnExistingFolderIsAllOrNothing) {
  TempDir work;
  DocxFixture three;
  three.Heading(1, "A").Paragraph("a").Heading(1, "B").Paragraph("b").Heading(1, "C").Paragraph("c");
  three.Image("old.png", PngOf(2000), "");
  three.Write(work.path() / "three.docx");
  DocxFixture two;
  two.Heading(1, "A").Paragraph("new a").Heading(1, "B").Paragraph("new b");
  two.Write(work.path() / "two.docx");
  const fs::path out = work.path() / "out";
  const auto convert = [&](const char *name) {
    return host::ConvertToDirectory(BuiltModule(), Settings(), work.path() / name, out);
  };
  ASSERT_FALSE(convert("three.docx").failure);
  WriteText(out / "notes.txt", "the user's");
  WriteText(out / "images" / "mine.png", "the user's");

  // A commit that cannot place one of its files (a folder stands in the
  // way) fails and leaves the earlier conversion as it was.
  const auto before = ReadTree(out);
  fs::remove(out / "section-2.html");
  fs::remove(out / "section-002.html");
  fs::create_directory(out / "section-002.html");
  WriteText(out / "section-002.html" / "x", "in the way");
  const auto blocked = convert("two.docx");
  EXPECT_EQ(blocked.failure.kind, host::FailureKind::kOutput);
  EXPECT_NE(blocked.failure.message.find("is a folder"), std::string::npos) << blocked.failure.message;
  auto after = ReadTree(out);
  after.erase("section-002.html/x");
  auto expected = before;
  expected.erase("section-002.html");
  EXPECT_EQ(after, expected);
  fs::remove_all(out / "section-002.html");

  const auto report = convert("two.docx");
  ASSERT_FALSE(report.failure) << report.failure.message;
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"images", "index.html", "notes.txt", "section-001.html",
                                                    "section-002.html", "sections.json"}));
  EXPECT_EQ(FilesIn(out / "images"), std::vector<std::string>{"mine.png"});
  EXPECT_NE(ReadText(out / "section-002.html").find("new b"), std::string::npos);
  EXPECT_EQ(ReadText(out / "notes.txt"), "the user's");
}

// -o naming a symlink to a folder, and an images/ in it that is a symlink,
// are followed ("Not a directory" and a half-done commit before).
TEST(OutputTraps, SymlinkedOutputFoldersAreFollowed) {
  TempDir work;
  Book().Write(work.path() / "book.docx");
  fs::create_directories(work.path() / "real" / "pictures");
  fs::create_directory(work.path() / "real" / "site");
  fs::create_directory_symlink(work.path() / "real" / "site", work.path() / "out");
  fs::create_directory_symlink(work.path() / "real" / "pictures", work.path() / "real" / "site" / "images");
  const CliResult result =
      Sectex({"convert", (work.path() / "book.docx").string(), "-o", (work.path() / "out").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(work.path() / "out"));
  EXPECT_TRUE(fs::is_symlink(work.path() / "real" / "site" / "images"));
  EXPECT_TRUE(fs::exists(work.path() / "real" / "site" / "section-001.html"));
  EXPECT_EQ(FilesIn(work.path() / "real" / "pictures"), std::vector<std::string>{"p.png"});
  // No staging folder is left anywhere.
  for (const auto &entry : fs::recursive_directory_iterator(work.path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".sectex-", 0), std::string::npos) << entry.path();
}

// Conversions racing into one new folder: every one succeeds or fails
// cleanly, and the folder ends with one complete result ("Directory not
// empty" in 1 of 60 runs before).
TEST(OutputTraps, ConversionsRacingIntoOneNewFolderLeaveOneCompleteResult) {
  TempDir work;
  Book().Write(work.path() / "book.docx");
  for (int round = 0; round < 20; ++round) {
    const fs::path out = work.path() / ("out" + std::to_string(round));
    std::vector<host::ConversionReport> reports(4);
    std::vector<std::thread> racers;
    for (auto &report : reports)
      racers.emplace_back([&] {
        report = host::ConvertToDirectory(BuiltModule(), Settings(), work.path() / "book.docx", out);
      });
    for (auto &racer : racers) racer.join();
    for (const auto &report : reports) EXPECT_FALSE(report.failure) << report.failure.message;
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"images", "index.html", "section-001.html",
                                                      "section-002.html", "sections.json"}));
    EXPECT_EQ(FilesIn(out / "images"), std::vector<std::string>{"p.png"});
  }
  EXPECT_EQ(FilesIn(work.path()).size(), 21u);
}

// A document whose file name is not UTF-8 (Latin-1 here) still gets a
// sections.json that parses: the name's bad bytes become U+FFFD.
TEST(OutputTraps, ANonUtf8FileNameKeepsSectionsJsonValid) {
  TempDir work;
  const fs::path input = work.path() / "caf\xe9.docx";
  Book().Write(input);
  const CliResult result = Sectex({"convert", input.string(), "-o", (work.path() / "out").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const CliResult parsed =
      RunCli("/usr/bin/python3", {"-c",
                                  "import json,sys\n"
                                  "print(json.load(open(sys.argv[1],encoding='utf-8'))['source'])",
                                  (work.path() / "out" / "sections.json").string()});
  EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "caf\xef\xbf\xbd.docx\n");
}

// A document whose conversion takes a while (about 30 MB of text in one
// section, spooled through a small page memory).
fs::path LongDocument(const fs::path &dir) {
  DocxFixture doc;
  doc.Heading(1, "All in one");
  uint32_t seed = 1;
  std::string paragraph(300, ' ');
  for (int i = 0; i < 100000; ++i) {
    // Letters that do not compress far: the reader refuses parts that
    // inflate beyond a hundred times their size.
    for (char &c : paragraph) c = static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
    doc.Paragraph(paragraph);
  }
  const fs::path path = dir / "long.docx";
  doc.Write(path);
  return path;
}

// Runs the command in the background with TMPDIR set, sends it `signals`
// (one right after the other, as soon as its staging folder appears in
// `staging`, so that the conversion is under way however fast it is) and
// answers its exit status as the shell reports it.
int SignalledStatus(const fs::path &tmp, const fs::path &staging, const std::string &arguments,
                    const std::string &signals) {
  std::string kills;
  for (const char *name = signals.c_str(); *name;) {
    const char *end = std::strchr(name, ' ');
    const std::string one = end ? std::string(name, end) : std::string(name);
    kills += "kill -" + one + " $pid 2>/dev/null; ";
    name = end ? end + 1 : name + one.size();
  }
  const std::string command =
      "TMPDIR='" + tmp.string() + "' '" + SECTEX_CLI + "' --modules '" + SECTEX_MODULE_DIR + "' convert " +
      arguments + " --memory-limit 64K 2>/dev/null & " + "pid=$!; for i in $(seq 500); do ls -a '" +
      staging.string() + "' | grep -q '^\\.sectex-' && break; sleep 0.01; done; " +
      // The signal comes once the spool is open (a file without a name in TMPDIR).
      "for i in $(seq 500); do ls -l /proc/$pid/fd 2>/dev/null | grep -q '" + tmp.string() +
      "/.*(deleted)' && break; "
      "kill -0 $pid 2>/dev/null || break; sleep 0.01; done; " +
      kills + "wait $pid; echo $?";
  const CliResult result = RunCli("/bin/sh", {"-c", command});
  return std::stoi(result.out);
}

// Ctrl-C, SIGTERM and SIGHUP cancel: exit 7, no output folder, no staging
// folder, no spool file. A second signal ends the process at once, by the
// signal, and SIGKILL too; neither leaves a spool file (it has no name).
// (The second signal differs from the first: two pending SIGHUPs are one;
// SIGHUP is delivered before SIGTERM, so SIGTERM is the second either way.)
// SIGHUP used to leave the spool and the staging folder behind.
TEST(OutputTraps, SignalsCancelAndLeaveNothingBehind) {
  TempDir work;
  const fs::path input = LongDocument(work.path());
  const fs::path tmp = work.path() / "tmp";
  fs::create_directory(tmp);
  const struct {
    const char *signals;
    int status;
  } cases[] = {{"INT", 7}, {"TERM", 7}, {"HUP", 7}, {"HUP TERM", 128 + SIGTERM}, {"KILL", 128 + SIGKILL}};
  for (const auto &c : cases) {
    const fs::path out = work.path() / "out";
    const int status =
        SignalledStatus(tmp, work.path(), "'" + input.string() + "' -o '" + out.string() + "'", c.signals);
    EXPECT_EQ(status, c.status) << c.signals;
    EXPECT_EQ(FilesIn(tmp), std::vector<std::string>{}) << c.signals << ": a spool file is left";
    if (c.status == 7) {
      EXPECT_EQ(FilesIn(work.path()), (std::vector<std::string>{"long.docx", "tmp"})) << c.signals;
    }
    for (const std::string &name : FilesIn(work.path()))
      if (name != "long.docx" && name != "tmp") fs::remove_all(work.path() / name);
  }
}

// Standard output closed by its reader (| head): the output ends there,
// without SIGPIPE killing the command or a spool file left in TMPDIR.
TEST(OutputTraps, AClosedPipeEndsTheOutputCleanly) {
  TempDir work;
  const fs::path input = LongDocument(work.path());
  const fs::path tmp = work.path() / "tmp";
  fs::create_directory(tmp);
  const std::string command = "set -o pipefail; TMPDIR='" + tmp.string() + "' '" + SECTEX_CLI +
                              "' --modules '" + SECTEX_MODULE_DIR + "' convert '" + input.string() +
                              "' -t text --memory-limit 64K --single - | head -c 1000 > /dev/null; echo $?";
  const CliResult result = RunCli("/bin/bash", {"-c", command});
  EXPECT_EQ(result.out, "0\n") << result.err;
  EXPECT_EQ(FilesIn(tmp), std::vector<std::string>{});
}

// The command line that runs the command with these arguments in a shell.
std::string ShellCommand(const std::vector<std::string> &args) {
  std::string command = "'" + std::string(SECTEX_CLI) + "' --modules '" + SECTEX_MODULE_DIR + "'";
  for (const std::string &arg : args) command += " '" + arg + "'";
  return command;
}

// Standard output on a full disk (/dev/full) fails every command that writes
// there with exit 8 and the reason; `toc`, `tokens`, `--help` and
// `--version` used to exit 0 with their output lost. A reader that stops reading (| head) still ends the
// output without a failure.
TEST(OutputTraps, AFullStandardOutputFailsEveryCommand) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "SKIPPED: this system has no /dev/full";
  TempDir work;
  Book().Write(work.path() / "book.docx");
  const std::string input = (work.path() / "book.docx").string();
  const std::vector<std::vector<std::string>> commands = {{"convert", input, "--single", "-"},
                                                          {"convert", input, "-t", "json", "--single", "-"},
                                                          {"toc", input},
                                                          {"toc", "--json", input},
                                                          {"tokens", input},
                                                          {"--help"},
                                                          {"--version"}};
  for (const auto &args : commands) {
    const CliResult result = RunCli("/bin/sh", {"-c", ShellCommand(args) + " > /dev/full"});
    EXPECT_EQ(result.exitCode, 8) << args[0] << ": " << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  }

  const fs::path longInput = LongDocument(work.path());
  for (const char *command : {"tokens", "toc"}) {
    const CliResult piped =
        RunCli("/bin/bash", {"-c", "set -o pipefail; " + ShellCommand({command, longInput.string()}) +
                                       " | head -c 10 > /dev/null"});
    EXPECT_EQ(piped.exitCode, 0) << command << ": " << piped.err;
  }
}

// Cancelling while one large section renders ends the document at once
// (the cancel used to be seen only between anchors: the whole section was
// written and the conversion succeeded).
TEST(OutputTraps, CancelInsideOneLargeSectionEndsTheDocument) {
  TempDir work;
  const fs::path input = LongDocument(work.path());
  std::atomic<bool> cancel{false};
  host::JobSettings settings = Settings();
  settings.cancel = &cancel;
  host::ConversionReport report;
  std::thread conversion(
      [&] { report = host::ConvertToDirectory(BuiltModule(), settings, input, work.path() / "out"); });
  // Cancels once the section file being staged holds its first bytes.
  const auto rendering = [&] {
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(work.path(), error)) {
      if (entry.path().filename().string().rfind(".sectex-", 0) == 0 &&
          fs::file_size(entry.path() / "section-001.html", error) > 0 && !error)
        return true;
    }
    return false;
  };
  for (int wait = 0; wait < 20000 && !rendering(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cancel = true;
  conversion.join();
  EXPECT_EQ(report.failure.kind, host::FailureKind::kCancelled) << report.failure.message;
  EXPECT_FALSE(fs::exists(work.path() / "out"));

  // In a batch, no document starts after the cancel.
  std::vector<fs::path> inputs(5, input);
  cancel = false;
  host::JobSettings batch = Settings();
  batch.cancel = &cancel;
  host::BatchCounts counts;
  const host::BatchResult result = host::RunBatch(
      BuiltModule(), batch, inputs, work.path() / "batch", host::BatchOptions{1, false}, counts,
      [&](const host::BatchItem &, const host::ConversionReport &report, host::BatchOutcome) {
        EXPECT_FALSE(report.failure) << report.failure.message;
        cancel = true;
      },
      nullptr);
  EXPECT_EQ(counts.Done(), 1u);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.overall, host::FailureKind::kCancelled);
  EXPECT_EQ(FilesIn(work.path() / "batch"), (std::vector<std::string>{"failures.jsonl", "long"}));
}

}  // namespace
}  // namespace sectex::test
