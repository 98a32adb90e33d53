#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "host/reader_lookup.h"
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
    std::array<sx_word, SX_IDENTITY_WORDS> identity{};
    const std::string name = path.string();
    identity[SX_IDENTITY_PATH] = reinterpret_cast<sx_word>(name.c_str());
    char modulePath[260] = {}, entry[128] = {};
    EXPECT_EQ(find(services.table(), identity.data(), modulePath, 260, entry, 128, 0) != 0, c.found)
        << c.file;
    if (c.found) {
      EXPECT_STREQ(modulePath, "/modules/docxread.so") << c.file;
      EXPECT_STREQ(entry, SX_READER_ENTRY_NAME) << c.file;
    }
    EXPECT_EQ(host::DetectFormat(path), c.found ? SX_FORMAT_DOCX : SX_FORMAT_UNKNOWN) << c.file;
  }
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
