// The output side under attack: images that a document names many times or
// makes huge, SVG that carries scripts, disks that fill, and the places the
// output goes to (devices, symlinks, folders that hold files already,
// conversions racing for one folder). Each case shows the fault and then
// the sound behaviour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// A PNG signature and header, then filler that does not compress (the
// reader refuses parts that inflate far beyond their size): a PNG to the
// converters.
std::string PngOf(size_t bytes) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x02\0\0\0", 33);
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

}  // namespace
}  // namespace sectex::test
