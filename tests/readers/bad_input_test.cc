// Documents from strangers: each kind of damage or excess gives its own
// error code, from ReaderBegin or from ReaderRead, and nothing crashes.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>

#include "tests/readers/fixtures.h"

namespace docx_test {
namespace {

// Begin's answer, or else ReadAll's error, with the last error it reports.
struct Outcome {
  // Zero means no error. The read field also stays 0 when Begin failed, so a test that expects a
  // read error has shown that Begin passed.
  int32_t begin = 0;
  int32_t read = 0;
  int32_t lastError = 0;
};

Outcome ReadFileAt(const std::string &path) {
  ReaderSession session;
  Outcome outcome;
  outcome.begin = session.Begin(path);
  if (outcome.begin == 0) outcome.read = session.ReadAll().error;
  // Asked after the last call that could fail and while the session still exists, so that it can
  // be compared with the code returned.
  outcome.lastError = session.LastError();
  return outcome;
}

// Without compression the parts stand in the archive as plain bytes, so a test can find and alter
// them.
Outcome ReadParts(const PartMap &parts, bool compress = true) {
  TempFile file;
  WriteZip(file.path(), parts, compress);
  return ReadFileAt(file.path());
}

Outcome ReadBytes(const std::string &bytes) {
  TempFile file(bytes);
  return ReadFileAt(file.path());
}

// Gives the archive as a string, for the tests that cut or patch it and pass it on to ReadBytes.
std::string ZipBytes(const PartMap &parts, bool compress = true) {
  TempFile file;
  WriteZip(file.path(), parts, compress);
  return ReadFile(file.path());
}

const std::string kBody = "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>";

TEST(DocxBadInput, FilesThatAreNoDocumentFailAtBegin) {
  EXPECT_EQ(ReadBytes("").begin, SX_RERR_NOT_ZIP);
  EXPECT_EQ(ReadBytes("just some text, not an archive at all").begin, SX_RERR_NOT_ZIP);
  // A file that cannot be opened has its own code, apart from a file that opens but is no archive.
  EXPECT_EQ(ReadFileAt("/nonexistent/dir/file.docx").begin, SX_RERR_IO);

  // The signature of a compound file. With it alone the file is simply no zip archive; an
  // encrypted document is told by the stream name added below.
  std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  ole += std::string(600, '\0');
  EXPECT_EQ(ReadBytes(ole).begin, SX_RERR_NOT_ZIP);
  const char encryptionInfo[] = "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0";
  // The name is in two-byte characters, so it is full of zeros. Taking one off the size drops the
  // literal's terminator but keeps the zero that belongs to the last letter.
  ole += std::string(encryptionInfo, sizeof(encryptionInfo) - 1);
  EXPECT_EQ(ReadBytes(ole).begin, SX_RERR_ENCRYPTED);
}

TEST(DocxBadInput, ArchiveWithoutMainPart) {
  EXPECT_EQ(ReadParts({{"hello.txt", "hi"}}).begin, SX_RERR_NO_MAIN_PART);
  PartMap parts = DocumentParts(kBody);
  parts.erase("word/document.xml");
  const Outcome outcome = ReadParts(parts);
  EXPECT_EQ(outcome.begin, SX_RERR_NO_MAIN_PART);
  EXPECT_EQ(outcome.lastError, SX_RERR_NO_MAIN_PART);
}

TEST(DocxBadInput, MainPartFoundThroughRelationshipsOrContentTypes) {
  PartMap parts = DocumentParts(kBody);
  // Copied before the erase, since the text is needed again under the new name.
  const std::string document = parts["word/document.xml"];
  parts.erase("word/document.xml");
  parts["word/main.xml"] = document;
  // The main part no longer has its usual name, so this relationship has to lead to it. The target
  // starts with a slash and so counts from the root of the package.
  parts["_rels/.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"r\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"/word/main.xml\"/></Relationships>";
  EXPECT_EQ(ReadParts(parts).begin, 0);

  // With the relationships gone, the part can be found only by its content type, here that of a
  // document with macros.
  parts.erase("_rels/.rels");
  parts["[Content_Types].xml"] =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Override PartName=\"/word/main.xml\" "
      "ContentType=\"application/vnd.ms-word.document.macroEnabled.main+xml\"/></Types>";
  const Translation result = Translate(parts);
  EXPECT_EQ(result.begin, 0);
  EXPECT_EQ(result.dump, "style 1\ntext \"Hello\"\nend");
}

TEST(DocxBadInput, TruncatedArchive) {
  const std::string bytes = ZipBytes(DocumentParts(kBody));
  // A zip archive is closed by an end record of at least 22 bytes, and each of these cuts damages
  // or removes it. The start still looks like an archive, so the answer is corrupt and not "no
  // zip".
  for (const size_t keep : {bytes.size() / 2, bytes.size() - 10, size_t{30}}) {
    const Outcome outcome = ReadBytes(bytes.substr(0, keep));
    EXPECT_EQ(outcome.begin, SX_RERR_CORRUPT) << keep;
  }
}

TEST(DocxBadInput, CrcErrorFailsTheRead) {
  // Stored without compression, so that "Hello" can be found in the bytes.
  std::string bytes = ZipBytes(DocumentParts(kBody), false);
  const size_t at = bytes.find("Hello");
  ASSERT_NE(at, std::string::npos);
  // "Hellp" is still well-formed XML, so only the checksum can give the change away. It does so
  // while the part is read, after Begin has succeeded.
  bytes[at + 4] = 'p';
  const Outcome outcome = ReadBytes(bytes);
  EXPECT_EQ(outcome.begin, 0);
  EXPECT_EQ(outcome.read, SX_RERR_CORRUPT);
  EXPECT_EQ(outcome.lastError, SX_RERR_CORRUPT);
}

TEST(DocxBadInput, EncryptedEntry) {
  TempFile file;
  WriteZip(file.path(), DocumentParts(kBody));
  int error = 0;
  zip_t *archive = zip_open(file.path().c_str(), 0, &error);
  ASSERT_NE(archive, nullptr);
  const zip_int64_t index = zip_name_locate(archive, "word/document.xml", 0);
  ASSERT_GE(index, 0);
  ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_128, "secret"), 0);
  // libzip carries out the change only when the archive is closed, so the file must not be read
  // before this.
  ASSERT_EQ(zip_close(archive), 0);
  EXPECT_EQ(ReadFileAt(file.path()).begin, SX_RERR_ENCRYPTED);
}

TEST(DocxBadInput, DtdOrEntityDeclarationInAnyPart) {
  const std::string dtd = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY x \"y\">]>";
  PartMap parts = DocumentParts(kBody);
  // The part's own XML declaration is cut off, because the new prefix brings one and a second
  // would be an error of another kind.
  parts["word/document.xml"] =
      dtd + parts["word/document.xml"].substr(parts["word/document.xml"].find("<w:document"));
  Outcome outcome = ReadParts(parts);
  EXPECT_EQ(outcome.begin, 0);
  EXPECT_EQ(outcome.read, SX_RERR_DTD);
  EXPECT_EQ(outcome.lastError, SX_RERR_DTD);

  parts = StandardParts(kBody);
  // This doctype declares no entity and only points to an outside file, and it is refused too.
  // Styles are parsed in Begin, so the error comes from there and not from the read.
  parts["word/styles.xml"] =
      "<!DOCTYPE w:styles SYSTEM \"http://example.com/x.dtd\">" + parts["word/styles.xml"].substr(38);
  EXPECT_EQ(ReadParts(parts).begin, SX_RERR_DTD);
}

TEST(DocxBadInput, MalformedXml) {
  // The text element is still open when its run closes. The next case uses an entity nobody
  // declared, and the last one breaks off inside a tag of a part that Begin parses.
  PartMap parts = DocumentParts("<w:p><w:r><w:t>open</w:r></w:p>");
  EXPECT_EQ(ReadParts(parts).read, SX_RERR_XML);
  parts = DocumentParts("<w:p>&undefined;</w:p>");
  EXPECT_EQ(ReadParts(parts).read, SX_RERR_XML);
  parts = StandardParts(kBody);
  parts["word/numbering.xml"] = "<w:numbering";
  EXPECT_EQ(ReadParts(parts).begin, SX_RERR_XML);
}

TEST(DocxBadInput, NestingDeeperThanTheLimit) {
  std::string deep;
  // Two elements in each round give 600 levels. The tags are balanced, so depth is the only thing
  // wrong; 100 levels, further down, must still pass.
  for (int i = 0; i < 300; ++i) deep += "<w:sdt><w:sdtContent>";
  for (int i = 0; i < 300; ++i) deep += "</w:sdtContent></w:sdt>";
  EXPECT_EQ(ReadParts(DocumentParts(deep)).read, SX_RERR_TOO_DEEP);
  std::string fine;
  for (int i = 0; i < 100; ++i) fine += "<w:sdt>";
  for (int i = 0; i < 100; ++i) fine += "</w:sdt>";
  EXPECT_EQ(ReadParts(DocumentParts(fine)).read, 0);
}

TEST(DocxBadInput, TooManyEntries) {
  PartMap parts = DocumentParts(kBody);
  // These come on top of the document's own parts. They are empty, so it is their number and not
  // their size that is refused.
  for (int i = 0; i < 10000; ++i) parts["x/" + std::to_string(i)] = "";
  EXPECT_EQ(ReadParts(parts, false).begin, SX_RERR_TOO_MANY_ENTRIES);
}

// Real parts compress far beyond 100:1; below 100 MB the ratio does not count.
TEST(DocxBadInput, PartsThatCompressWellAreRead) {
  // The comment holds 3 MiB of blanks, which shrink to very little. Text before and after it makes
  // the reader go through the whole part.
  PartMap parts = DocumentParts(kBody + "<!--" + std::string(3 << 20, ' ') + "-->" + kBody);
  const Outcome outcome = ReadParts(parts);
  EXPECT_EQ(outcome.begin, 0);
  EXPECT_EQ(outcome.read, 0);
  parts = StandardParts(kBody);
  // XML allows white space after the root element, so the styles stay well formed.
  parts["word/styles.xml"] += std::string(3 << 20, ' ');
  EXPECT_EQ(ReadParts(parts).begin, 0);
}

// Sets the uncompressed size of every entry, in its local and central headers.
void ClaimSize(std::string &bytes, uint32_t size) {
  auto put = [&](size_t at) {
    // Zip stores numbers with the low byte first: a size of 16 is written as 10 00 00 00.
    for (int i = 0; i < 4; ++i)
      bytes[at + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  // The uncompressed size stands 22 bytes after the signature in a local header and 24 in a
  // central one. Both are changed, so the two headers agree with each other.
  for (size_t at = bytes.find("PK\3\4"); at != std::string::npos; at = bytes.find("PK\3\4", at + 4))
    put(at + 22);
  for (size_t at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 4))
    put(at + 24);
}

// The directory is judged before anything inflates: an entry that declares
// 200 MB from a few hundred bytes is a bomb, one that declares less than it
// holds is cut off at its declared size.
TEST(DocxBadInput, DeclaredSizesAreHeldToTheirWord) {
  const std::string bytes = ZipBytes(DocumentParts(kBody));
  std::string bomb = bytes;
  ClaimSize(bomb, 200000000u);
  EXPECT_EQ(ReadBytes(bomb).begin, SX_RERR_INFLATION);
  std::string understated = bytes;
  // Sixteen bytes are fewer than any of these XML parts holds.
  ClaimSize(understated, 16);
  const Outcome outcome = ReadBytes(understated);
  // Either call may be the one that notices, so Begin's error is taken if there is one and the
  // read's otherwise.
  EXPECT_EQ(outcome.begin != 0 ? outcome.begin : outcome.read, SX_RERR_CORRUPT);
}

// The budget covers every entry's inflated bytes together; the host sets it.
TEST(DocxBadInput, InflatedBytesAboveTheBudget) {
  const PartMap parts = DocumentParts(kBody + "<!--" + std::string(3 << 20, ' ') + "-->");
  struct BudgetCase {
    sx_word budgetMiB;
    int32_t begin;
  };
  // The comment alone inflates to 3 MiB: above a budget of 1, below one of 4. A budget of 0 lets
  // it through as well, so 0 does not mean that nothing may be inflated.
  for (const BudgetCase c : {BudgetCase{1, SX_RERR_TOO_LARGE}, BudgetCase{4, 0}, BudgetCase{0, 0}}) {
    TempFile file;
    WriteZip(file.path(), parts);
    ReaderSession session(c.budgetMiB);
    EXPECT_EQ(session.Begin(file.path()), c.begin) << c.budgetMiB << " MiB";
  }
  // A stored entry normally has the same size before and after; here only the uncompressed one is
  // raised, far beyond the bytes present.
  std::string bytes = ZipBytes(DocumentParts(kBody), false);
  ClaimSize(bytes, 0x7FFFFFF0u);  // 2 GiB each, stored: the ratio is no excuse
  EXPECT_EQ(ReadBytes(bytes).begin, SX_RERR_INFLATION);
}

TEST(DocxBadInput, SingleTagAboveTheMarkupLimit) {
  std::string attribute;
  // A fixed seed gives the same letters on every run. They hardly repeat, unlike the blanks used
  // above.
  uint32_t seed = 1;
  attribute.reserve(5u << 20);
  for (size_t i = 0; i < (5u << 20); ++i) {
    seed = seed * 1103515245u + 12345u;
    // Takes the higher bits, because the low bits of such a generator repeat after a short cycle.
    attribute.push_back(static_cast<char>('a' + (seed >> 16) % 26));
  }
  // The attribute makes one tag of more than 5 MiB, which has to be refused while it is being
  // read, as the document's only paragraph.
  const Outcome outcome = ReadParts(DocumentParts("<w:p w:x=\"" + attribute + "\"/>"), false);
  EXPECT_EQ(outcome.read, SX_RERR_TOO_LARGE);
}

// A relationship is judged where it is used: one whose target climbs out of
// the package names no part and is skipped, used or not (Word writes an
// attachedTemplate to ../../../Templates/Normal.dotm).
TEST(DocxBadInput, RelationshipThatLeavesThePackage) {
  // Two targets climb out: rX is used by the picture below, while rT is used by nothing in the
  // body.
  const std::string climbing =
      "<Relationship Id=\"rX\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"../../etc/passwd\"/>"
      "<Relationship Id=\"rT\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate\" "
      "Target=\"../../../Templates/Normal.dotm\"/>";
  const std::string picture =
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"9144\" cy=\"9144\"/><wp:docPr id=\"1\" name=\"p\"/>"
      "<a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"rX\"/></pic:blipFill></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
  const Translation translation = Translate(StandardParts(kBody + picture, climbing));
  EXPECT_EQ(translation.begin, 0);
  // The text must come through without an error, and only the picture is dropped.
  EXPECT_EQ(translation.stream.error, 0);
  EXPECT_NE(translation.dump.find("Hello"), std::string::npos) << translation.dump;
  EXPECT_EQ(translation.dump.find("image"), std::string::npos) << translation.dump;
  PartMap parts;
  // None of these may stop Begin. The hyperlinks are no parts of the package, one being marked
  // external and the other a web address, and ../media/x.png climbs from the word folder only as
  // far as the root.
  parts =
      DocumentParts(kBody,
                    "<Relationship Id=\"rX\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                    "Target=\"../../elsewhere\" TargetMode=\"External\"/>"
                    "<Relationship Id=\"rY\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                    "Target=\"../media/x.png\"/>"
                    "<Relationship Id=\"rZ\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
                    "Target=\"http://x/../../../../up\"/>");
  EXPECT_EQ(ReadParts(parts).begin, 0);
}

// A part is the entry of exactly its name; another letter case serves only
// when no such entry exists. ("WORD/..." sorts, and is stored, first.)
TEST(DocxBadInput, ExactPartNamesComeBeforeOtherCases) {
  PartMap parts = DocumentParts(kBody);
  parts["WORD/DOCUMENT.XML"] = parts["word/document.xml"];
  // The replacement is as long as "Hello", and it marks which of the two parts the text came from.
  const size_t hello = parts["WORD/DOCUMENT.XML"].find("Hello");
  parts["WORD/DOCUMENT.XML"].replace(hello, 5, "Upper");
  Translation translation = Translate(parts);
  EXPECT_NE(translation.dump.find("Hello"), std::string::npos) << translation.dump;
  EXPECT_EQ(translation.dump.find("Upper"), std::string::npos) << translation.dump;

  // With the exact name gone, the upper-case entry is the only candidate and has to serve.
  parts.erase("word/document.xml");
  translation = Translate(parts);
  EXPECT_EQ(translation.begin, 0);
  EXPECT_NE(translation.dump.find("Upper"), std::string::npos) << translation.dump;
}

TEST(DocxBadInput, ReadsAfterAFailureKeepFailing) {
  TempFile file;
  // The paragraph is never closed, so Begin succeeds and the read fails.
  WriteZip(file.path(), DocumentParts("<w:p>"));
  ReaderSession session;
  ASSERT_EQ(session.Begin(file.path()), 0);
  EXPECT_EQ(session.ReadAll().error, SX_RERR_XML);
  // The second read must repeat the error. An answer of 0 would let a caller take the broken
  // document for a finished one.
  EXPECT_EQ(session.ReadAll().error, SX_RERR_XML);
  EXPECT_EQ(session.LastError(), SX_RERR_XML);
}

TEST(DocxBadInput, ReadBeforeBeginFails) {
  ReaderSession session;
  // Only a nonzero answer is required; which code it is stays open.
  EXPECT_NE(session.ReadAll().error, 0);
}

}  // namespace
}  // namespace docx_test
