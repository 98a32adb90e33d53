// The plain-text reader alone on a generated 10 MB text held in memory:
// Begin (the charset choice reads the whole text once), then reads of 4096
// bytes to the end. Reported as bytes of text per second, for UTF-8 and
// windows-1252 input (the second through iconv), with and without the
// heading guesses.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "fuzz/reader_fuzz_driver.h"
#include "readers/text/text_reader.h"
#include "sectex/reader.h"

namespace {

constexpr size_t kTextBytes = 10 * 1024 * 1024;

// Chapters of numbered sections, paragraphs of a few lines of words.
std::string MakeText(bool utf8) {
  const std::string accented = utf8 ? "caf\xC3\xA9" : "caf\xE9";
  std::string text;
  for (int chapter = 1; text.size() < kTextBytes; ++chapter) {
    text += "Chapter " + std::to_string(chapter) + "\n\n";
    for (int section = 1; section <= 8; ++section) {
      text += std::to_string(chapter) + "." + std::to_string(section) + " A section title\n\n";
      for (int paragraph = 0; paragraph < 6; ++paragraph) {
        text += "The quick brown fox jumps over the lazy dog in the " + accented + " again and\n";
        text += "again, line after line, until the paragraph is over.\n\n";
      }
    }
  }
  return text;
}

void ReadText(benchmark::State &state, bool utf8, int32_t headings) {
  const std::string text = MakeText(utf8);
  reader_fuzz::MemoryStream stream;
  for (auto _ : state) {
    stream.Assign(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    kit::HostChoices choices;
    choices.textHeadings = headings;
    text::TextReader reader(nullptr, &reader_fuzz::Callback);
    reader.Configure(choices);
    sx_word identity[SX_IDENTITY_WORDS] = {};
    if (reader.Begin(identity, stream.object()) != 0) std::abort();
    benchmark::DoNotOptimize(reader_fuzz::ReadStream(reader));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Utf8(benchmark::State &state) { ReadText(state, true, 0); }
void Utf8Headings(benchmark::State &state) {
  ReadText(state, true, SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS);
}
void Windows1252(benchmark::State &state) { ReadText(state, false, 0); }

BENCHMARK(Utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(Utf8Headings)->Unit(benchmark::kMillisecond);
BENCHMARK(Windows1252)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
