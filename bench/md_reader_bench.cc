// The Markdown reader against its parser alone, on one document held in
// memory (bench/md_reader_bench.sh makes a 10 MB one with make_markdown.py).
//
// Usage: md_reader_bench FILE.md [benchmark flags]
//   BM_ParserAlone  md4c over the text, with callbacks that do nothing
//   BM_Reader       ReaderBegin, then ReaderRead (4096 bytes) to the end of
//                   the main stream: reading, the line scan, parsing on the
//                   reader's thread and the tokens handed over
// Both report the document's bytes per second.
#include <benchmark/benchmark.h>
#include <md4c.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/reader_fuzz_driver.h"
#include "readers/md/markdown_translator.h"
#include "readers/md/md_reader.h"
#include "sectex/export.h"
#include "sectex/tokens.h"

namespace {

std::string gText;

intptr_t Callback(ExportJob *, int32_t request, void *) { return request == SX_RREQ_STYLE ? 1 : 0; }

void BM_ParserAlone(benchmark::State &state) {
  MD_PARSER parser{};
  parser.flags = md::MarkdownTranslator::kParserFlags;
  parser.enter_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
  parser.leave_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
  parser.enter_span = [](MD_SPANTYPE, void *, void *) { return 0; };
  parser.leave_span = [](MD_SPANTYPE, void *, void *) { return 0; };
  parser.text = [](MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; };
  for (auto _ : state) {
    if (md_parse(gText.data(), static_cast<MD_SIZE>(gText.size()), &parser, nullptr) != 0)
      state.SkipWithError("the parser failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gText.size()));
}

void BM_Reader(benchmark::State &state) {
  reader_fuzz::MemoryStream stream;
  uint8_t buffer[TOKEN_READ_MAX];
  uint64_t tokens = 0;
  for (auto _ : state) {
    stream.Assign(reinterpret_cast<const uint8_t *>(gText.data()), gText.size());
    md::MdReader reader(nullptr, &Callback);
    sx_word identity[SX_IDENTITY_WORDS] = {};
    if (reader.Begin(identity, stream.object()) != 0) state.SkipWithError("begin failed");
    for (int32_t status = 0; status < 100;) {
      int32_t length = 0;
      if (reader.Read(buffer, &length, &status, TOKEN_READ_MAX) != 0) {
        state.SkipWithError("read failed");
        break;
      }
      tokens += static_cast<uint64_t>(length);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gText.size()));
  state.counters["token_bytes_per_input_byte"] =
      static_cast<double>(tokens) / static_cast<double>(state.iterations() * gText.size());
}

BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.md [benchmark flags]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  gText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (gText.empty()) {
    std::fprintf(stderr, "%s: no text\n", argv[1]);
    return 2;
  }
  argv[1] = argv[0];
  benchmark::Initialize(&--argc, ++argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
