/*
 * Asks CentralDirectoryNames whether a zip archive lists a given name, using a real package and
 * damaged copies of it. There are three answers: true, false, and nullopt when the bytes do not
 * allow one, so false must not stand in for a broken archive.
 */
#include "host/zip_directory.h"

#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

std::optional<bool> Names(const std::string &bytes, std::string_view name) {
  host::InputStream stream;
  stream.OpenMemory(bytes.data(), bytes.size());
  return host::CentralDirectoryNames(stream, name);
}

std::string Package() {
  TempDir dir;
  DocxFixture doc;
  doc.Heading(1, "Title").Paragraph("Text.");
  doc.Write(dir.path() / "doc.docx");
  return ReadText(dir.path() / "doc.docx");
}

TEST(ZipDirectory, FindsNamesInTheCentralDirectory) {
  const std::string package = Package();
  EXPECT_EQ(Names(package, "word/document.xml"), true);
  EXPECT_EQ(Names(package, "[Content_Types].xml"), true);
  // One character short of a real entry: a prefix is no match.
  EXPECT_EQ(Names(package, "word/document.xm"), false);
  EXPECT_EQ(Names(package, "word/other.xml"), false);
}

TEST(ZipDirectory, ReadsPastAnArchiveComment) {
  // The package ends with a 22-byte end record whose last two bytes are the comment length, low
  // byte first. The comment contains the record's own signature, so the last "PK\5\6" is not the
  // real record.
  std::string package = Package();
  // The end record's comment length, then the comment.
  const std::string comment = "a comment PK\5\6 that looks like a record";
  package[package.size() - 2] = static_cast<char>(comment.size() & 0xFF);
  package[package.size() - 1] = static_cast<char>(comment.size() >> 8);
  EXPECT_EQ(Names(package + comment, "word/document.xml"), true);
}

TEST(ZipDirectory, CannotTellForWhatIsNoWholeArchive) {
  const std::string package = Package();
  EXPECT_EQ(Names("", "word/document.xml"), std::nullopt);
  EXPECT_EQ(Names("plain text, not a package, but long enough to hold an end", "x"), std::nullopt);
  // The end record sits at the end of the archive, so half a package has lost it.
  EXPECT_EQ(Names(package.substr(0, package.size() / 2), "word/document.xml"), std::nullopt);
  // A directory that claims more entries than it holds.
  std::string overrun = package;
  // These two bytes, at offsets 10 and 11 of the end record, hold the total entry count, which
  // becomes 0x7FFF, or 32767.
  overrun[overrun.size() - 12] = '\xff';
  overrun[overrun.size() - 11] = '\x7f';
  EXPECT_EQ(Names(overrun, "no/such/entry"), std::nullopt);
}

}  // namespace
}  // namespace sectex::test
