// Hostile documents made by the test itself: a zip bomb, entity expansion,
// nesting without end, a paragraph of 100 MB, ten thousand sections and
// images that are a FIFO or /dev/zero. Each conversion must end in a clear
// refusal or a correct result, with the job's heap under kPeakBound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <tuple>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// The job's heap stays small whatever the document: the reader streams its
// parts and the module pages its spool file.
constexpr uint64_t kPeakBound = 64u << 20;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The feature test
// sits in an #if of its own because a compiler without __has_feature could not parse it in a joint
// condition. The constant picks the size of the huge paragraph.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Declares the prefixes that the tests' fragments use, so each fragment can be pasted in as it is.
// These are char arrays, so joining two of them needs a std::string on one side.
const char kBodyOpen[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";
const char kBodyClose[] = "</w:body></w:document>";

// One archive entry as it goes into the file: its bytes already compressed
// (method 8, raw deflate) or stored (method 0).
struct ZipEntry {
  std::string name;
  uint16_t method = 8;
  std::string data;
  // Like size, this describes the inflated bytes, whichever method is used.
  uint32_t crc = 0;
  // WriteEntries copies this into the headers without comparing it with data, which lets a test
  // declare a false size.
  uint64_t size = 0;  // inflated
};

// Compresses all of in and appends the result to out. The stream keeps its window between calls,
// so the order of calls is part of the result. The input length has to fit zlib's 32-bit counter.
void Deflate(z_stream &stream, const std::string &in, int flush, std::string &out) {
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  char buffer[1 << 16];
  do {
    stream.next_out = reinterpret_cast<Bytef *>(buffer);
    stream.avail_out = sizeof buffer;
    deflate(&stream, flush);
    out.append(buffer, sizeof buffer - stream.avail_out);
  } while (stream.avail_out == 0);
}

// prefix, then chunk `repeats` times, then suffix, deflated without ever
// holding the whole: once the window holds only copies of chunk, the
// compressed form of one more chunk is always the same bytes, so it is made
// once and repeated.
ZipEntry RepeatedEntry(const std::string &name, const std::string &prefix, const std::string &chunk,
                       uint64_t repeats, const std::string &suffix) {
  ZipEntry entry;
  entry.name = name;
  z_stream stream{};
  // Negative window bits ask for raw deflate without the zlib header and checksum, which is what
  // zip method 8 holds.
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib");
  std::string head, repeated, tail;
  // A sync flush ends the output on a byte boundary, so the three pieces can be joined as plain
  // strings. The head already includes the first chunk. The repeated piece may refer back only
  // into copies of the chunk, which holds when the chunk is larger than the 32 KiB window, as the
  // 1 MB ones here are, or empty.
  Deflate(stream, prefix + chunk, Z_SYNC_FLUSH, head);
  Deflate(stream, chunk, Z_SYNC_FLUSH, repeated);
  Deflate(stream, suffix, Z_FINISH, tail);
  deflateEnd(&stream);
  entry.data = head;
  // Starts at 1 because the head holds the first copy: 512 repeats append the piece 511 times.
  // Repeats must be at least 1, or the data would hold a chunk that the checksum and size leave
  // out.
  for (uint64_t i = 1; i < repeats; ++i) entry.data += repeated;
  entry.data += tail;

  const auto crcOf = [](const std::string &s) {
    return crc32(0, reinterpret_cast<const Bytef *>(s.data()), static_cast<uInt>(s.size()));
  };
  const uLong chunkCrc = crcOf(chunk);
  uLong crc = crcOf(prefix);
  // Builds the checksum of the joined text from the checksums of its parts and their lengths, so
  // 512 MiB need not be walked through. An empty chunk leaves the value as it was.
  for (uint64_t i = 0; i < repeats; ++i)
    crc = crc32_combine(crc, chunkCrc, static_cast<z_off_t>(chunk.size()));
  crc = crc32_combine(crc, crcOf(suffix), static_cast<z_off_t>(suffix.size()));
  entry.crc = static_cast<uint32_t>(crc);
  entry.size = prefix.size() + repeats * chunk.size() + suffix.size();
  return entry;
}

ZipEntry DeflatedEntry(const std::string &name, const std::string &text) {
  // The whole text goes in as the prefix, and one empty chunk adds nothing to data, checksum or
  // size.
  return RepeatedEntry(name, text, "", 1, "");
}

// Zip numbers are little-endian, low byte first: the signature 0x04034b50 comes out as the bytes
// 50 4b 03 04, which begin with "PK".
void Put16(std::string &out, uint32_t v) { out += char(v & 0xff), out += char((v >> 8) & 0xff); }
void Put32(std::string &out, uint32_t v) { Put16(out, v & 0xffff), Put16(out, v >> 16); }

// A zip archive of entries (each below 4 GiB: no zip64).
void WriteEntries(const fs::path &path, const std::vector<ZipEntry> &entries) {
  std::ofstream file(path, std::ios::binary);
  std::string directory;
  // Where the next local header will start. Each directory record takes the value before the loop
  // moves it past that entry, so the two steps must keep their order.
  uint32_t offset = 0;
  for (const ZipEntry &e : entries) {
    std::string header;
    // The local header: signature, version, flags, method, an empty time and date, checksum,
    // compressed size, inflated size, and the lengths of the name and of the extra field. The name
    // follows directly, then the data.
    Put32(header, 0x04034b50), Put16(header, 20), Put16(header, 0), Put16(header, e.method);
    Put32(header, 0), Put32(header, e.crc), Put32(header, static_cast<uint32_t>(e.data.size()));
    Put32(header, static_cast<uint32_t>(e.size)), Put16(header, static_cast<uint32_t>(e.name.size())),
        Put16(header, 0);
    header += e.name;
    // The central directory repeats the checksum and sizes and adds the entry's offset. It is
    // gathered in memory because it has to follow all entries in the file.
    Put32(directory, 0x02014b50), Put16(directory, 20), Put16(directory, 20), Put16(directory, 0);
    Put16(directory, e.method), Put32(directory, 0), Put32(directory, e.crc);
    Put32(directory, static_cast<uint32_t>(e.data.size())), Put32(directory, static_cast<uint32_t>(e.size));
    Put16(directory, static_cast<uint32_t>(e.name.size())), Put16(directory, 0), Put16(directory, 0);
    Put16(directory, 0), Put16(directory, 0), Put32(directory, 0), Put32(directory, offset);
    directory += e.name;
    file << header << e.data;
    offset += static_cast<uint32_t>(header.size() + e.data.size());
  }
  std::string end;
  // The end record gives the number of entries twice, for this disk and in total, each in 16 bits.
  // By now offset is the end of the last entry, which is where the directory begins.
  Put32(end, 0x06054b50), Put16(end, 0), Put16(end, 0), Put16(end, static_cast<uint32_t>(entries.size()));
  Put16(end, static_cast<uint32_t>(entries.size())), Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, offset), Put16(end, 0);
  file << directory << end;
  // A stream stays in its failed state, so one check here also catches a failed open or a write
  // that failed at an earlier entry.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

// The fixture's parts but document.xml (and, when given, its relationships),
// which the caller supplies.
std::vector<ZipEntry> PackageAround(ZipEntry document, const std::string &relationships = "") {
  std::vector<ZipEntry> entries;
  for (const auto &[name, text] : DocxFixture().Parts()) {
    // Parts that the caller supplies are left out here, so that no name appears twice in the
    // archive.
    if (name == "word/document.xml") continue;
    if (name == "word/_rels/document.xml.rels" && !relationships.empty()) continue;
    entries.push_back(DeflatedEntry(name, text));
  }
  if (!relationships.empty()) entries.push_back(DeflatedEntry("word/_rels/document.xml.rels", relationships));
  entries.push_back(std::move(document));
  return entries;
}

// The result of one conversion with its output folder, so that a refusal can be checked for
// leftovers. The seconds are only printed; no test sets a limit on them.
struct Trap {
  host::ConversionReport report;
  double seconds = 0;
  fs::path out;
};

Trap Convert(const fs::path &input, const fs::path &out, host::OutputKind kind = host::OutputKind::kHtml) {
  host::JobSettings settings;
  settings.kind = kind;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  Trap trap;
  trap.out = out;
  // The steady clock keeps the measured time right even if the system time is changed during the
  // run.
  const auto start = std::chrono::steady_clock::now();
  trap.report = host::ConvertToDirectory(BuiltModule(), settings, input, out);
  trap.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[trap] %s: %s (%.2f s, peak %llu bytes)\n", input.filename().c_str(),
              trap.report.failure ? trap.report.failure.message.c_str() : "converted", trap.seconds,
              static_cast<unsigned long long>(trap.report.memory.peakBytes));
  return trap;
}

// A refusal leaves no output folder behind and no heap in use.
void ExpectRefused(const Trap &trap, const std::string &words) {
  // The refusal must blame the document, not the program, and say why in the expected words. The
  // peak is checked as well, because a refusal that comes after the whole content was loaded would
  // be too late.
  EXPECT_EQ(trap.report.failure.kind, host::FailureKind::kDamaged) << trap.report.failure.message;
  EXPECT_NE(trap.report.failure.message.find(words), std::string::npos) << trap.report.failure.message;
  EXPECT_FALSE(fs::exists(trap.out));
  EXPECT_LT(trap.report.memory.peakBytes, kPeakBound);
  EXPECT_EQ(trap.report.memory.liveBytes, 0u);
}

// A file that cannot be opened reads as an empty string, so a missing output file shows up as a
// failed search in the test.
std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 512 MiB of one letter in a single run, about half a megabyte on disk:
// once with its true size declared (refused from the directory, before any
// byte is inflated), once declaring 200 KiB (refused once the part passes
// its declared size).
TEST(Traps, ZipBombIsRefusedByTheInflationLimit) {
  TempDir work;
  const std::string chunk(1 << 20, 'a');
  const ZipEntry document = RepeatedEntry("word/document.xml", std::string(kBodyOpen) + "<w:p><w:r><w:t>",
                                          chunk, 512, "</w:t></w:r></w:p>" + std::string(kBodyClose));
  // Makes sure the input really is a bomb: 512 MiB from less than 2 MiB is a ratio above 256.
  ASSERT_LT(document.data.size(), 2u << 20);
  const fs::path honest = work.path() / "bomb.docx";
  WriteEntries(honest, PackageAround(document));
  ExpectRefused(Convert(honest, work.path() / "honest"), "inflates far beyond");

  ZipEntry lying = document;
  // Only the declared size changes, to 204,800 bytes. It goes into both the local header and the
  // directory, while data and checksum still belong to the full 512 MiB.
  lying.size = 200 << 10;
  const fs::path understated = work.path() / "understated-bomb.docx";
  WriteEntries(understated, PackageAround(lying));
  const Trap trap = Convert(understated, work.path() / "understated");
  const std::string &message = trap.report.failure.message;
  // Either wording is accepted for the understated size. The call below still demands the common
  // words, the failure kind, the missing folder and the memory bound.
  EXPECT_TRUE(message.find("inflates far beyond") != std::string::npos ||
              message.find("truncated or corrupt") != std::string::npos)
      << message;
  ExpectRefused(trap, "the document is");
}

// Real documents compress that well and are no bombs: a table of 3,000 rows
// (about 6 MB of XML, ratio 150) and a form of 30,000 identical
// paragraphs (ratio above 250) convert whole.
TEST(Traps, WellCompressedDocumentsConvert) {
  TempDir work;
  std::string table = std::string(kBodyOpen) + "<w:tbl>";
  const std::string cellProperties =
      "<w:tcPr><w:tcW w:w=\"1870\" w:type=\"dxa\"/><w:tcBorders><w:top w:val=\"single\" w:sz=\"4\"/>"
      "<w:bottom w:val=\"single\" w:sz=\"4\"/></w:tcBorders></w:tcPr>";
  // Every cell repeats the same markup around a short text, and that repetition is what gives the
  // table its high ratio.
  auto cell = [&](const std::string &text) {
    return "<w:tc>" + cellProperties +
           "<w:p><w:pPr><w:spacing w:after=\"0\"/><w:jc w:val=\"right\"/></w:pPr>" +
           "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:sz w:val=\"18\"/></w:rPr><w:t>" +
           text + "</w:t></w:r></w:p></w:tc>";
  };
  for (int row = 1; row <= 3000; ++row) {
    table += "<w:tr><w:trPr><w:cantSplit/></w:trPr>" + cell(std::to_string(row)) +
             cell("Item " + std::to_string(row % 10)) + cell("yes") + cell("0.00") + cell("EUR") + cell("") +
             "</w:tr>";
  }
  table += "</w:tbl><w:p><w:r><w:t>end of table</w:t></w:r></w:p>" + std::string(kBodyClose);
  std::string form = kBodyOpen;
  for (int i = 0; i < 30000; ++i) {
    form +=
        "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/><w:spacing w:after=\"0\"/></w:pPr><w:r><w:t "
        "xml:space=\"preserve\">Name: ____________________  Date: __________</w:t></w:r></w:p>";
  }
  form += "<w:p><w:r><w:t>end of form</w:t></w:r></w:p>" + std::string(kBodyClose);

  for (const auto &[name, xml, last] :
       {std::tuple{"table.docx", table, "end of table"}, std::tuple{"form.docx", form, "end of form"}}) {
    const ZipEntry document = DeflatedEntry("word/document.xml", xml);
    std::printf("[trap] %s: %zu bytes of XML, ratio %.0f\n", name, xml.size(),
                static_cast<double>(xml.size()) / static_cast<double>(document.data.size()));
    // Guards the test itself: with less repetitive input it would pass without coming near the
    // ratios it is about. The division is in integers, so the ratio must be at least 101.
    ASSERT_GT(xml.size() / document.data.size(), 100u) << name;
    const fs::path input = work.path() / name;
    WriteEntries(input, PackageAround(document));
    const Trap trap = Convert(input, work.path() / (std::string(name) + ".out"), host::OutputKind::kText);
    ASSERT_FALSE(trap.report.failure) << name << ": " << trap.report.failure.message;
    std::string text;
    for (const auto &entry : fs::directory_iterator(trap.out)) {
      // The prefix test keeps only section files. The iterator returns them in no fixed order,
      // which does not matter because a single phrase is searched for.
      if (entry.path().filename().string().rfind("section-", 0) == 0) text += Slurp(entry.path());
    }
    // The phrase stands in the last paragraph, so finding it shows that the document was read to
    // its end.
    EXPECT_NE(text.find(last), std::string::npos) << name;
  }
}

// Word writes a relationship to the template the document was made from,
// outside the package; no part uses it, and it must not fail the document.
TEST(Traps, TemplateRelationshipOutsideThePackageIsSkipped) {
  TempDir work;
  // This list replaces the fixture's own, so it has to name the styles part again. The template's
  // target climbs out of the package without being marked as external.
  const std::string relationships =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "<Relationship Id=\"rId9\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate\" "
      "Target=\"../../../Templates/Normal.dotm\"/></Relationships>";
  const fs::path input = work.path() / "template.docx";
  WriteEntries(
      input,
      PackageAround(DeflatedEntry("word/document.xml",
                                  std::string(kBodyOpen) +
                                      "<w:p><w:r><w:t>made from a template</w:t></w:r></w:p>" + kBodyClose),
                    relationships));
  const Trap trap = Convert(input, work.path() / "out", host::OutputKind::kText);
  ASSERT_FALSE(trap.report.failure) << trap.report.failure.message;
  // The document has no heading, so its text forms one section, and that goes into the first file.
  EXPECT_NE(Slurp(trap.out / "section-001.txt").find("made from a template"), std::string::npos);
}

TEST(Traps, EntityExpansionIsRefusedAsADtd) {
  TempDir work;
  std::string doctype = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY lol \"lol\">";
  // Each entity stands for ten of the one before: lol1 is ten times "lol", lol2 a hundred times,
  // and lol9 a billion times, about 3 GB if expanded. The first round refers to the plain name
  // without a number.
  for (int i = 1; i <= 9; ++i) {
    doctype += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) doctype += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    doctype += "\">";
  }
  doctype += "]>";
  std::string body = kBodyOpen;
  // Replaces everything before the root element, because the new text brings its own XML
  // declaration and a second one would make the document malformed for another reason.
  body.replace(0, body.find("<w:document"), doctype);
  body += "<w:p><w:r><w:t>&lol9;</w:t></w:r></w:p>" + std::string(kBodyClose);
  const fs::path input = work.path() / "laughs.docx";
  WriteEntries(input, PackageAround(DeflatedEntry("word/document.xml", body)));
  ExpectRefused(Convert(input, work.path() / "out"), "DTD or entities");
}

TEST(Traps, HundredThousandNestedTablesAreRefusedByTheDepthLimit) {
  TempDir work;
  constexpr int kTables = 100000;
  std::string body = kBodyOpen;
  // Three elements per round, so 300,000 are open at the innermost paragraph. All are closed again
  // below, which leaves the depth as the only ground for refusal.
  for (int i = 0; i < kTables; ++i) body += "<w:tbl><w:tr><w:tc>";
  body += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
  for (int i = 0; i < kTables; ++i) body += "</w:tc></w:tr></w:tbl>";
  body += kBodyClose;
  const fs::path input = work.path() / "nested.docx";
  WriteEntries(input, PackageAround(DeflatedEntry("word/document.xml", body)));
  ExpectRefused(Convert(input, work.path() / "out"), "nested too deeply");
}

// One paragraph of a single run whose text is 100 MB (20 MB under the
// sanitizers), stored so that its inflation ratio is 1: it converts whole.
TEST(Traps, HugeParagraphConvertsWithBoundedMemory) {
  TempDir work;
  const uint64_t megabytes = kSanitized ? 20 : 100;
  std::string chunk;
  while (chunk.size() < 1000000) chunk += "lorem ipsum dolor ";
  // Cuts the text to 999,990 characters so that the ten added next make exactly 1,000,000. The
  // repeated phrase has 18 characters, so the cut falls behind its 55,555th copy and splits no
  // word.
  chunk.resize(999990);
  chunk += "sit amet. ";
  // Used here for its checksum and inflated size; the compressed data is replaced below.
  ZipEntry document = RepeatedEntry("word/document.xml", std::string(kBodyOpen) + "<w:p><w:r><w:t>", chunk,
                                    megabytes, "</w:t></w:r></w:p>" + std::string(kBodyClose));
  // Stored, not deflated: deflate would squeeze this past the inflation limit.
  document.method = 0;
  // Must spell out the same prefix, chunks and suffix as the call above, or checksum and size
  // would no longer fit the data.
  document.data = std::string(kBodyOpen) + "<w:p><w:r><w:t>";
  for (uint64_t i = 0; i < megabytes; ++i) document.data += chunk;
  document.data += "</w:t></w:r></w:p>" + std::string(kBodyClose);
  const fs::path input = work.path() / "paragraph.docx";
  WriteEntries(input, PackageAround(std::move(document)));

  const Trap trap = Convert(input, work.path() / "out", host::OutputKind::kText);
  ASSERT_FALSE(trap.report.failure) << trap.report.failure.message;
  EXPECT_LT(trap.report.memory.peakBytes, kPeakBound);
  uint64_t letters = 0;
  for (const auto &entry : fs::directory_iterator(trap.out)) {
    if (entry.path().filename().string().rfind("section-", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    char buffer[1 << 16];
    // The last read usually fills only part of the buffer and reports failure, so the count is
    // tested too; without that the end of each file would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
      for (std::streamsize i = 0; i < in.gcount(); ++i) letters += buffer[i] == 'l';
    }
  }
  // Every "lorem" and "dolor" of the text arrives, nothing more.
  uint64_t perChunk = 0;
  // Counted from the chunk itself: two in each of 55,555 phrases make 111,110, so 100 chunks must
  // deliver 11,111,000 letters. A lost or doubled piece of text that holds this letter changes the
  // sum.
  for (char c : chunk) perChunk += c == 'l';
  EXPECT_EQ(letters, perChunk * megabytes);
}

TEST(Traps, TenThousandSectionsEachGetTheirFile) {
  TempDir work;
  constexpr int kSections = 10000;
  DocxFixture doc;
  for (int i = 1; i <= kSections; ++i) doc.Heading(1, "Part " + std::to_string(i)).Paragraph("Text.");
  const fs::path input = work.path() / "sections.docx";
  doc.Write(input);
  const Trap trap = Convert(input, work.path() / "out");
  ASSERT_FALSE(trap.report.failure) << trap.report.failure.message;
  EXPECT_LT(trap.report.memory.peakBytes, kPeakBound);
  // One level 1 heading per part, so headings and sections must agree in number, with none merged
  // or dropped.
  ASSERT_EQ(trap.report.sections.size(), static_cast<size_t>(kSections));
  EXPECT_EQ(trap.report.sections.back().title, "Part 10000");
  // The number in the name simply grows to five digits here, while the first section of a small
  // document is written as 001.
  EXPECT_TRUE(fs::exists(trap.out / "section-10000.html"));
  const std::string json = Slurp(trap.out / "sections.json");
  EXPECT_NE(json.find("\"Part 10000\""), std::string::npos);
  EXPECT_NE(json.find("section-10000.html"), std::string::npos);
}

// An image whose file or part is something that never ends or never
// answers. The conversion must end without copying it.
TEST(Traps, ImagesThatAreAFifoOrDevZeroEndQuickly) {
  TempDir work;
  const fs::path fifo = work.path() / "pipe.png";
  // Nothing opens this pipe for writing, so a plain blocking open for reading would wait without
  // end and show up as a hanging test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string imageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
  struct Case {
    const char *label;
    std::string target;
    bool external;
  };
  // The same two endless sources are reached as file URLs, as bare paths, and as targets that
  // claim to be parts inside the package, one of them climbing out with "..".
  const std::vector<Case> cases = {
      {"external-fifo", "file://" + fifo.string(), true},
      {"external-fifo-path", fifo.string(), true},
      {"external-zero", "file:///dev/zero", true},
      {"external-zero-path", "/dev/zero", true},
      {"part-dev-zero", "/dev/zero", false},
      {"part-climbing-to-dev-zero", "../../../../../../dev/zero", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/><Relationship Id=\"rIdImg\" Type=\"" +
        imageType + "\" Target=\"" + c.target + "\"" + (c.external ? " TargetMode=\"External\"" : "") +
        "/></Relationships>";
    // A picture outside the package is referenced by link, a part inside it by embed; both use the
    // relationship written above.
    const std::string blip = c.external ? "r:link" : "r:embed";
    const std::string body =
        std::string(kBodyOpen) +
        "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Pictures</w:t></w:r></w:p>"
        "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"457200\"/>"
        "<wp:docPr id=\"1\" name=\"p\" descr=\"endless\"/><a:graphic><a:graphicData "
        "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic><pic:blipFill>"
        "<a:blip " +
        blip +
        "=\"rIdImg\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
        "</wp:inline></w:drawing></w:r></w:p>" +
        kBodyClose;
    const fs::path input = work.path() / (std::string(c.label) + ".docx");
    WriteEntries(input, PackageAround(DeflatedEntry("word/document.xml", body), rels));
    const Trap trap = Convert(input, work.path() / c.label);
    EXPECT_LT(trap.report.memory.peakBytes, kPeakBound);
    // Refusing the document and converting it without the picture are both accepted. A refusal
    // must not be an internal error and must leave no output folder.
    if (trap.report.failure) {
      EXPECT_NE(trap.report.failure.kind, host::FailureKind::kInternal) << trap.report.failure.message;
      EXPECT_FALSE(fs::exists(trap.out));
      continue;
    }
    uint64_t written = 0;
    for (const auto &entry : fs::recursive_directory_iterator(trap.out)) {
      // The output may hold plain files and folders only, so a pipe or device recreated there
      // fails the test.
      EXPECT_TRUE(entry.is_regular_file() || entry.is_directory()) << entry.path();
      if (entry.is_regular_file()) written += entry.file_size();
    }
    // The real output of this one-page document is small; 1 MiB or more would mean that bytes of
    // the endless source were copied.
    EXPECT_LT(written, 1u << 20);
  }
}

}  // namespace
}  // namespace sectex::test
