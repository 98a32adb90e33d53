// The floor under any DOCX or ODT conversion: inflate the main part
// (word/document.xml, or PART such as content.xml) from the archive and parse
// it with expat, streaming in 64 KiB blocks, handlers that do nothing.
// bench/e2e_bench.sh times it as a process, beside sectex and pandoc, so that
// its wall time and peak memory compare with theirs.
//
// Usage: expat_floor FILE [PART]
// Prints the bytes of the part parsed; exits 1 when it cannot be parsed.
#include <expat.h>
#include <zip.h>

#include <cstdio>
#include <vector>

namespace {

void Start(void *, const XML_Char *, const XML_Char **) {}
void End(void *, const XML_Char *) {}
void Characters(void *, const XML_Char *, int) {}

// The bytes parsed, or -1.
long long ParsePart(const char *path, const char *part) {
  int error = 0;
  zip_t *archive = zip_open(path, ZIP_RDONLY, &error);
  if (!archive) return -1;
  zip_file_t *file = zip_fopen(archive, part, 0);
  XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Characters);

  std::vector<char> block(64 * 1024);
  long long total = file ? 0 : -1;
  while (total >= 0) {
    const zip_int64_t got = zip_fread(file, block.data(), block.size());
    const bool last = got == 0;
    if (got < 0 || XML_Parse(parser, block.data(), static_cast<int>(got), last) == XML_STATUS_ERROR) {
      total = -1;
      break;
    }
    total += got;
    if (last) break;
  }
  XML_ParserFree(parser);
  if (file) zip_fclose(file);
  zip_discard(archive);
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s FILE [PART]\n", argv[0]);
    return 2;
  }
  const char *part = argc == 3 ? argv[2] : "word/document.xml";
  const long long bytes = ParsePart(argv[1], part);
  if (bytes < 0) {
    std::fprintf(stderr, "%s: %s cannot be parsed\n", argv[1], part);
    return 1;
  }
  std::printf("%lld\n", bytes);
  return 0;
}
