/*
 * Checks which format the host gives an input and which reader module it then names. Inputs are
 * written to a folder or held in memory and opened as a JobInput, whose format is compared with
 * the expected one. The first test also hands the resulting identity to the find-reader service
 * and compares the module path and entry name. The last test fills an identity by hand, which
 * shows that the service needs the format word and no file.
 */
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "host/input_source.h"
#include "run_cli.h"
#include "sectex/export.h"
#include "service_table.h"

namespace sectex::test {
namespace {

// One input: the name it gets, the kind of bytes to write and the expected answer. A new kind of
// content needs a branch of its own in the loop, else no file is written for it.
struct FindCase {
  const char *file;
  enum {
    kDocx,
    kZipWithoutMain,
    kText,
    kOdt,
    kOdtByManifest,
    kFlatOdt,
    kSpreadsheet,
    kBinary,
    kPng,
    kUtf16,
    kPdf,
    kLatePdf,
    kEpub,
    kEpubByContainer,
    kEpubByMimetype
  } content;
  uint32_t format;
  const char *module = nullptr;  // the reader FindReader names, when there is one
};

constexpr char kOdtType[] = "application/vnd.oasis.opendocument.text";

// The format comes from the input stream's bytes, then from the name's
// extension; FindReader answers from the identity's format word alone.
TEST(FindReader, ByContentThenByExtension) {
  // The same bytes under different names show the order. An archive without a main part settles
  // nothing, so other.DOCM goes by its extension, whatever the case of its letters, and
  // archive.zip stays unknown. Binary bytes are text when the name ends in .txt and unknown when
  // it has no extension. Recognised content wins over a name such as text.docx.
  const FindCase cases[] = {
      {"report.docx", FindCase::kDocx, SX_FORMAT_DOCX, "/modules/docxread.so"},
      {"report.bin", FindCase::kDocx, SX_FORMAT_DOCX, "/modules/docxread.so"},  // content decides
      {"noext", FindCase::kDocx, SX_FORMAT_DOCX, "/modules/docxread.so"},
      {"broken.docx", FindCase::kText, SX_FORMAT_DOCX,
       "/modules/docxread.so"},  // the extension: the reader says what is wrong
      {"other.DOCM", FindCase::kZipWithoutMain, SX_FORMAT_DOCX, "/modules/docxread.so"},
      {"archive.zip", FindCase::kZipWithoutMain, SX_FORMAT_UNKNOWN},
      {"notes.txt", FindCase::kText, SX_FORMAT_TEXT, "/modules/textread.so"},
      {"README", FindCase::kText, SX_FORMAT_TEXT, "/modules/textread.so"},  // text is what is left
      {"notes.log", FindCase::kText, SX_FORMAT_TEXT, "/modules/textread.so"},
      {"wide.txt", FindCase::kUtf16, SX_FORMAT_TEXT, "/modules/textread.so"},
      {"wide", FindCase::kUtf16, SX_FORMAT_TEXT, "/modules/textread.so"},  // its byte order mark
      {"program", FindCase::kBinary, SX_FORMAT_UNKNOWN},
      {"photo.png", FindCase::kPng, SX_FORMAT_UNKNOWN},
      {"data.txt", FindCase::kBinary, SX_FORMAT_TEXT, "/modules/textread.so"},  // the extension decides
      {"page.HTM", FindCase::kText, SX_FORMAT_HTML, "/modules/htmlread.so"},
      {"book.epub", FindCase::kText, SX_FORMAT_EPUB, "/modules/epubread.so"},
      {"readme.markdown", FindCase::kText, SX_FORMAT_MARKDOWN, "/modules/mdread.so"},
      {"paper.pdf", FindCase::kText, SX_FORMAT_PDF, "/modules/pdfread.so"},
      {"text.docx", FindCase::kOdt, SX_FORMAT_ODT, "/modules/odtread.so"},  // content before the extension
      {"text.bin", FindCase::kOdtByManifest, SX_FORMAT_ODT, "/modules/odtread.so"},
      {"flat.xml", FindCase::kFlatOdt, SX_FORMAT_ODT, "/modules/odtread.so"},
      {"broken.fodt", FindCase::kText, SX_FORMAT_ODT, "/modules/odtread.so"},
      {"template.OTT", FindCase::kZipWithoutMain, SX_FORMAT_ODT, "/modules/odtread.so"},
      {"sheet.zip", FindCase::kSpreadsheet, SX_FORMAT_UNKNOWN},
      {"scan.bin", FindCase::kPdf, SX_FORMAT_PDF, "/modules/pdfread.so"},
      {"mail.eml", FindCase::kLatePdf, SX_FORMAT_PDF, "/modules/pdfread.so"},  // signature after other bytes
      {"book.bin", FindCase::kEpub, SX_FORMAT_EPUB, "/modules/epubread.so"},
      {"book.docx", FindCase::kEpubByContainer, SX_FORMAT_EPUB, "/modules/epubread.so"},
      {"book", FindCase::kEpubByMimetype, SX_FORMAT_EPUB, "/modules/epubread.so"},  // refused by the reader
  };
  TempDir dir;
  host::ServiceSettings settings;
  // The folder is only a prefix of the expected paths; the test puts no modules there.
  settings.moduleDirectory = "/modules";
  host::HostServices services(settings);
  auto find = Entry<SxFindReaderFn>(services, SX_HOST_FIND_READER);
  for (const FindCase &c : cases) {
    const std::filesystem::path path = dir.path() / c.file;
    if (c.content == FindCase::kDocx) DocxFixture().Paragraph("x").Write(path);
    if (c.content == FindCase::kZipWithoutMain) WriteZip(path, {{"content.xml", "<a/>"}});
    if (c.content == FindCase::kText) WriteText(path, "plain text\n");
    // The length is given because the bytes include zeros, which would end a plain C string early.
    // The kUtf16 bytes below need the same.
    if (c.content == FindCase::kBinary)
      WriteText(path, std::string("\x7F"
                                  "ELF\2\1\1\0\0\0",
                                  10));
    if (c.content == FindCase::kPng) WriteText(path, "\x89PNG\r\n\x1A\n");
    if (c.content == FindCase::kUtf16) WriteText(path, std::string("\xFF\xFEh\0i\0\n\0", 8));
    if (c.content == FindCase::kOdt) WriteZip(path, {{"mimetype", kOdtType}, {"content.xml", "<a/>"}});
    // There is no mimetype entry here: the type stands only in the manifest, on the entry for the
    // root path "/".
    if (c.content == FindCase::kOdtByManifest) {
      WriteZip(path, {{"META-INF/manifest.xml",
                       std::string("<m><e manifest:full-path=\"/\" manifest:media-type=\"") + kOdtType +
                           "\"/></m>"},
                      {"content.xml", "<a/>"}});
    }
    if (c.content == FindCase::kFlatOdt) {
      WriteText(path,
                std::string("<?xml version=\"1.0\"?>\n<office:document xmlns:office=\"urn:oasis:names:tc:"
                            "opendocument:xmlns:office:1.0\" office:mimetype=\"") +
                    kOdtType + "\"><office:body/></office:document>");
    }
    // This is an OpenDocument package too, but of another type, so it must not be taken for a text
    // document.
    if (c.content == FindCase::kSpreadsheet) {
      WriteZip(path,
               {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", "<a/>"}});
    }
    if (c.content == FindCase::kPdf) WriteText(path, "%PDF-1.7\n%\xE2\xE3\n1 0 obj\n");
    // The signature starts 900 bytes in, so a look at the first bytes alone would miss it.
    if (c.content == FindCase::kLatePdf) WriteText(path, std::string(900, ' ') + "%PDF-1.4\n");
    if (c.content == FindCase::kEpub) {
      WriteZip(path, {{"mimetype", "application/epub+zip"},
                      {"META-INF/container.xml", "<container/>"},
                      {"content.xml", "<a/>"}});
    }
    if (c.content == FindCase::kEpubByContainer) WriteZip(path, {{"META-INF/container.xml", "<container/>"}});
    // A mimetype entry alone is enough for the format, even with no container.xml.
    if (c.content == FindCase::kEpubByMimetype) WriteZip(path, {{"mimetype", "application/epub+zip"}});
    host::JobInput input;
    ASSERT_FALSE(input.Open(path, 1 << 20)) << c.file;
    EXPECT_EQ(input.format(), c.format) << c.file;
    char modulePath[260] = {}, entry[128] = {};
    const bool found = c.format != SX_FORMAT_UNKNOWN;
    // The service gets the identity and two buffers with their sizes, and must return zero exactly
    // when the format is unknown.
    EXPECT_EQ(find(services.table(), input.identity(), modulePath, 260, entry, 128, 0) != 0, found) << c.file;
    if (found) {
      EXPECT_STREQ(modulePath, c.module) << c.file;
      EXPECT_STREQ(entry, SX_READER_ENTRY_NAME) << c.file;
    }
  }
}

// A web page is told by its start, whatever its name; markup further in,
// or a root that only begins like html, is not enough: that is text.
TEST(FindReader, WebPagesByTheirStart) {
  // Two bytes of byte order mark, then six characters of two bytes each, low byte first, which
  // makes 12. The length is needed because every other byte is zero.
  const std::string utf16 = std::string("\xFF\xFE") + std::string("<\0h\0t\0m\0l\0>\0", 12);
  const std::pair<std::string, uint32_t> cases[] = {
      {"<!DOCTYPE html><p>x", SX_FORMAT_HTML},
      {"<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", SX_FORMAT_HTML},
      {"\xEF\xBB\xBF  \n<html><body>x", SX_FORMAT_HTML},
      {"<!-- saved from url=(0014)about:internet -->\n<HTML lang=en>", SX_FORMAT_HTML},
      {"<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">", SX_FORMAT_HTML},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<html>", SX_FORMAT_HTML},
      {utf16, SX_FORMAT_HTML},
      {"<htmlish>no page</htmlish>", SX_FORMAT_TEXT},
      {"notes about <html> tags", SX_FORMAT_TEXT},
      {"<?xml version=\"1.0\"?><svg/>", SX_FORMAT_TEXT},
      {"<!-- a comment that never ends <html>", SX_FORMAT_TEXT},
      {"", SX_FORMAT_TEXT},
  };
  TempDir dir;
  for (const auto &[content, format] : cases) {
    // The name is the same for each case, so only the content can make the difference.
    const std::filesystem::path path = dir.path() / "page.bin";
    WriteText(path, content);
    host::JobInput input;
    ASSERT_FALSE(input.Open(path, 1 << 20)) << content;
    EXPECT_EQ(input.format(), format) << content;
  }
}

// Without a name only the content tells: a document from memory or a pipe.
TEST(FindReader, NamelessInputsByContentOnly) {
  TempDir dir;
  DocxFixture().Paragraph("x").Write(dir.path() / "x.docx");
  const std::string docx = ReadText(dir.path() / "x.docx");
  // The same object is opened twice below, so the second Open has to replace the format found by
  // the first.
  host::JobInput input;
  ASSERT_FALSE(input.Open(host::InputSource::Memory(docx.data(), docx.size()), 1 << 20));
  EXPECT_EQ(input.format(), SX_FORMAT_DOCX);
  // An input from memory has 0 as its path word, but its size is still given.
  EXPECT_EQ(input.identity()[SX_IDENTITY_PATH], 0u);
  EXPECT_EQ(input.identity()[SX_IDENTITY_SIZE], docx.size());
  // Starting with the zip signature does not make an archive, and these bytes are not taken for
  // text either.
  const std::string text = "PK\3\4 but no archive";
  ASSERT_FALSE(input.Open(host::InputSource::Memory(text.data(), text.size()), 1 << 20));
  EXPECT_EQ(input.format(), SX_FORMAT_UNKNOWN);
}

TEST(FindReader, TakesTheFormatWordAndRefusesSmallBuffers) {
  host::HostServices services({});
  auto find = Entry<SxFindReaderFn>(services, SX_HOST_FIND_READER);
  std::array<sx_word, SX_IDENTITY_WORDS> identity{};
  identity[SX_IDENTITY_FORMAT] = SX_FORMAT_DOCX;  // no path at all
  char modulePath[260], entry[128], tiny[4];
  EXPECT_EQ(find(services.table(), identity.data(), modulePath, 260, entry, 128, 0), 1);
  // Four bytes are too few for the module path here and for the entry name in the next call;
  // either one alone makes the service answer 0.
  EXPECT_EQ(find(services.table(), identity.data(), tiny, sizeof(tiny), entry, 128, 0), 0);
  EXPECT_EQ(find(services.table(), identity.data(), modulePath, 260, tiny, sizeof(tiny), 0), 0);
  // A null identity gets the same answer as a buffer that is too small.
  EXPECT_EQ(find(services.table(), nullptr, modulePath, 260, entry, 128, 0), 0);
}

}  // namespace
}  // namespace sectex::test
