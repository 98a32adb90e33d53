// The DOCX reader alone against expat alone on the same word/document.xml.
//
// Usage: docx_reader_bench FILE.docx reader|expat|inflate
//   reader   ReaderBegin, then ReaderRead (4096 bytes) until the end
//   expat    inflate word/document.xml and parse it with expat, namespaces on,
//            handlers that do nothing
//   inflate  inflate word/document.xml only
// Prints one line: mode, megabytes of document.xml, seconds per pass, MB/s,
// peak resident memory of the process. Run each mode in its own process
// (bench/docx_reader_bench.sh) so that the peaks do not mix.
#include <expat.h>
#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/reader_fuzz_driver.h"
#include "readers/docx/docx_reader.h"
#include "sectex/export.h"
#include "sectex/tokens.h"

namespace {

intptr_t Callback(ExportJob *, int32_t request, void *) { return request == SX_RREQ_STYLE ? 1 : 0; }

// The document is read into memory first: the pass measures the reader,
// not the disk.
bool RunReader(const char *path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return false;
  reader_fuzz::MemoryStream stream;
  stream.Assign(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  docx::DocxReader reader(nullptr, &Callback);
  sx_word identity[SX_IDENTITY_WORDS] = {};
  if (reader.Begin(identity, stream.object()) != 0) return false;
  uint8_t buffer[TOKEN_READ_MAX];
  for (;;) {
    int32_t length = 0, status = 0;
    if (reader.Read(buffer, &length, &status, TOKEN_READ_MAX) != 0) return false;
    if (status >= 100) return true;
  }
}

void Start(void *, const XML_Char *, const XML_Char **) {}
void End(void *, const XML_Char *) {}
void Characters(void *, const XML_Char *, int) {}

bool RunInflate(const char *path, bool parse) {
  int error = 0;
  zip_t *archive = zip_open(path, ZIP_RDONLY, &error);
  if (!archive) return false;
  zip_file_t *file = zip_fopen(archive, "word/document.xml", 0);
  XML_Parser parser = parse ? XML_ParserCreateNS(nullptr, '\x01') : nullptr;
  if (parser) {
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Characters);
  }
  std::vector<char> block(16 * 1024);
  bool ok = file != nullptr;
  while (ok) {
    const zip_int64_t got = zip_fread(file, block.data(), block.size());
    if (got < 0) ok = false;
    if (!ok) break;
    if (parser && XML_Parse(parser, block.data(), static_cast<int>(got), got == 0) == XML_STATUS_ERROR)
      ok = false;
    if (got == 0) break;
  }
  if (parser) XML_ParserFree(parser);
  if (file) zip_fclose(file);
  zip_discard(archive);
  return ok;
}

double DocumentMegabytes(const char *path) {
  int error = 0;
  zip_t *archive = zip_open(path, ZIP_RDONLY, &error);
  if (!archive) return 0;
  zip_stat_t stat;
  const double size =
      zip_stat(archive, "word/document.xml", 0, &stat) == 0 ? static_cast<double>(stat.size) : 0;
  zip_discard(archive);
  return size / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.docx reader|expat|inflate\n", argv[0]);
    return 2;
  }
  const char *path = argv[1];
  const std::string mode = argv[2];
  const double megabytes = DocumentMegabytes(path);
  if (megabytes <= 0) {
    std::fprintf(stderr, "%s: no word/document.xml\n", path);
    return 1;
  }
  int passes = 0;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  // At least one pass, and at least half a second of them.
  while (passes == 0 || seconds < 0.5) {
    const bool ok = mode == "reader" ? RunReader(path) : RunInflate(path, mode == "expat");
    if (!ok) {
      std::fprintf(stderr, "%s: %s failed\n", path, mode.c_str());
      return 1;
    }
    ++passes;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double perPass = seconds / passes;
  std::printf("%-8s %8.1f MB  %8.4f s  %8.1f MB/s  peak %6.1f MB\n", mode.c_str(), megabytes, perPass,
              megabytes / perPass, static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
