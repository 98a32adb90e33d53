#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "host/input_source.h"
#include "run_cli.h"
#include "sectex/export.h"
#include "service_table.h"

namespace sectex::test {
namespace {

struct FindCase {
  const char *file;
  enum { kDocx, kZipWithoutMain, kText } content;
  bool found;
};

// The format comes from the input stream's bytes, then from the name's
// extension; FindReader answers from the identity's format word alone.
TEST(FindReader, ByContentThenByExtension) {
  const FindCase cases[] = {
      {"report.docx", FindCase::kDocx, true},
      {"report.bin", FindCase::kDocx, true},  // content decides
      {"noext", FindCase::kDocx, true},
      {"broken.docx", FindCase::kText, true},  // the extension: the reader says what is wrong
      {"other.DOCM", FindCase::kZipWithoutMain, true},
      {"archive.zip", FindCase::kZipWithoutMain, false},
      {"notes.txt", FindCase::kText, false},
  };
  TempDir dir;
  host::ServiceSettings settings;
  settings.moduleDirectory = "/modules";
  host::HostServices services(settings);
  auto find = Entry<SxFindReaderFn>(services, SX_HOST_FIND_READER);
  for (const FindCase &c : cases) {
    const std::filesystem::path path = dir.path() / c.file;
    if (c.content == FindCase::kDocx) DocxFixture().Paragraph("x").Write(path);
    if (c.content == FindCase::kZipWithoutMain) WriteZip(path, {{"content.xml", "<a/>"}});
    if (c.content == FindCase::kText) WriteText(path, "plain text\n");
    host::JobInput input;
    ASSERT_FALSE(input.Open(path, 1 << 20)) << c.file;
    EXPECT_EQ(input.format(), c.found ? SX_FORMAT_DOCX : SX_FORMAT_UNKNOWN) << c.file;
    char modulePath[260] = {}, entry[128] = {};
    EXPECT_EQ(find(services.table(), input.identity(), modulePath, 260, entry, 128, 0) != 0, c.found)
        << c.file;
    if (c.found) {
      EXPECT_STREQ(modulePath, "/modules/docxread.so") << c.file;
      EXPECT_STREQ(entry, SX_READER_ENTRY_NAME) << c.file;
    }
  }
}

// Without a name only the content tells: a document from memory or a pipe.
TEST(FindReader, NamelessInputsByContentOnly) {
  TempDir dir;
  DocxFixture().Paragraph("x").Write(dir.path() / "x.docx");
  const std::string docx = ReadText(dir.path() / "x.docx");
  host::JobInput input;
  ASSERT_FALSE(input.Open(host::InputSource::Memory(docx.data(), docx.size()), 1 << 20));
  EXPECT_EQ(input.format(), SX_FORMAT_DOCX);
  EXPECT_EQ(input.identity()[SX_IDENTITY_PATH], 0u);
  EXPECT_EQ(input.identity()[SX_IDENTITY_SIZE], docx.size());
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
  EXPECT_EQ(find(services.table(), identity.data(), tiny, sizeof(tiny), entry, 128, 0), 0);
  EXPECT_EQ(find(services.table(), identity.data(), modulePath, 260, tiny, sizeof(tiny), 0), 0);
  EXPECT_EQ(find(services.table(), nullptr, modulePath, 260, entry, 128, 0), 0);
}

}  // namespace
}  // namespace sectex::test
