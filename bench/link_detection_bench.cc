// The first pass over documents rich in written web addresses, with the
// automatic hyperlinks off and on. Reports the token stream's bytes per
// second and the addresses linked.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::bench {
namespace {

using namespace sectex::test;

constexpr size_t kStreamBytes = 16u << 20;

// Paragraphs of about 200 bytes. In the dense document each holds three
// addresses (two of which are linked: "WWW." gives way to "HTTPS://") and
// every fourth also a mail address, whose run is left alone. In the rich
// one every fourth paragraph holds one address, the others are prose.
const std::vector<ReaderChunk> &Chunks(bool dense) {
  static const auto make = [](bool everyParagraph) {
    Tokens doc;
    for (int i = 0; doc.size() < kStreamBytes; ++i) {
      const std::string n = std::to_string(i);
      std::string text;
      if (everyParagraph) {
        text = "See http://example.com/page/" + n + ", the mirror www.test-" + n +
               ".org and (https://docs.example.net/a/" + n + ") for the details of part " + n + ".";
        if (i % 4 == 0) text += " Write to editor@example.com.";
      } else if (i % 4 == 0) {
        text = "The details of part " + n + " are kept at http://example.com/page/" + n +
               ", together with the notes and the figures that go with them.";
      } else {
        text = "Part " + n +
               " of the report. The quick brown fox jumps over the lazy dog, and a few more words.";
      }
      doc.Font(1 + i % 3, 20).Text(text).ParagraphEnd();
    }
    return ChunksOf(doc);
  };
  static const std::vector<ReaderChunk> denseChunks = make(true);
  static const std::vector<ReaderChunk> richChunks = make(false);
  return dense ? denseChunks : richChunks;
}

// The allocator as a host has it: the test host's own fills and tracks
// every block, which would dominate the figures.
void *Alloc(sx_word *, uint32_t size) { return std::malloc(size); }
void Free(sx_word *, void *block) { std::free(block); }
void *Realloc(sx_word *, void *block, uint32_t size) { return std::realloc(block, size); }
void *AllocArray(sx_word *, int32_t count, int32_t size) {
  return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}
char *DupString(sx_word *, const char *text) { return strdup(text); }

void UsePlainAllocator(FakeHost &host) {
  sx_word *services = host.services();
  services[SX_HOST_ALLOC] = reinterpret_cast<sx_word>(Alloc);
  services[SX_HOST_FREE] = reinterpret_cast<sx_word>(Free);
  services[SX_HOST_REALLOC] = reinterpret_cast<sx_word>(Realloc);
  services[SX_HOST_ALLOC_ARRAY] = reinterpret_cast<sx_word>(AllocArray);
  services[SX_HOST_DUP_STRING] = reinterpret_cast<sx_word>(DupString);
}

size_t StreamBytes(bool dense) {
  size_t bytes = 0;
  for (const ReaderChunk &chunk : Chunks(dense)) bytes += chunk.bytes.size();
  return bytes;
}

void FirstPass(benchmark::State &state, bool dense, bool autoHyperlinks) {
  sx_word options[SX_OPTIONS_WORDS] = {};
  options[SX_OPT_PAGE_MEMORY_LIMIT] = INT32_MAX;
  options[SX_OPT_AUTO_HYPERLINKS] = autoHyperlinks ? 1 : 0;
  HeadingSettings settings{};
  sx_word identity[SX_IDENTITY_WORDS] = {};
  InputStream input;
  int64_t links = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FakeHost host;
    UsePlainAllocator(host);
    ScriptedReader reader;
    reader.charset = SX_CHARSET_HOST;  // counted as bytes, never converted
    reader.chunks = Chunks(dense);
    reader.Install(host);
    RecordingConverter converter;
    converter.Install(host);
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    state.ResumeTiming();

    const int32_t begun = BeginJob(job, input.object(), identity, SX_OUTPUT_HTML, options, &settings, &error);

    state.PauseTiming();
    if (!begun) state.SkipWithError("the first pass failed");
    links = job->detectedLinkCount;
    DestroyJob(job);
    state.ResumeTiming();
  }
  state.counters["links"] = static_cast<double>(links);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * StreamBytes(dense)));
}

void RichOff(benchmark::State &state) { FirstPass(state, false, false); }
void RichOn(benchmark::State &state) { FirstPass(state, false, true); }
void DenseOff(benchmark::State &state) { FirstPass(state, true, false); }
void DenseOn(benchmark::State &state) { FirstPass(state, true, true); }

BENCHMARK(RichOff)->Unit(benchmark::kMillisecond);
BENCHMARK(RichOn)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseOff)->Unit(benchmark::kMillisecond);
BENCHMARK(DenseOn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sectex::bench

BENCHMARK_MAIN();
