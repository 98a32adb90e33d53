// Throughput of the three converters: a section of paragraphs with
// attributes, links, note references, list items and a table, handed to the
// handlers token by token as the module's rendering does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "converters/common/interface.h"
#include "converters/plain/plain_converter.h"
#include "converters/tag/tag_converter.h"
#include "converters/web/web_converter.h"
#include "sectex/options.h"

namespace {

// Feeds one prebuilt token stream through each converter and reports its speed and output size.
// The builders pack a token as a code byte, a 32-bit length that counts the whole token, and a
// payload; Section joins such tokens back to back. BM_Convert opens a converter whose requests go
// to BenchRequest, which tallies the written bytes in a Sink, and it brackets each pass over the
// stream with Begin and End.
std::string Token(uint8_t code, const std::string &payload) {
  std::string token(1, static_cast<char>(code));
  token.resize(5);
  sx_put_u32(reinterpret_cast<uint8_t *>(token.data()) + 1, static_cast<uint32_t>(5 + payload.size()));
  return token + payload;
}

std::string U32(uint32_t value) {
  std::string bytes(4, '\0');
  sx_put_u32(reinterpret_cast<uint8_t *>(bytes.data()), value);
  return bytes;
}

// The payload is a 32-bit count and then the characters. For "cell text" that is 4 + 9 = 13 bytes,
// so the token's length field holds 18.
std::string Text(const std::string &text) { return Token(TOKEN_TEXT_RUN, U32(text.size()) + text); }
std::string Attribute(uint32_t code) { return Token(TOKEN_CHAR_ATTRIBUTE, U32(code)); }

// About a megabyte of tokens.
std::string Section() {
  std::string stream;
  const std::string words = "Lorem ipsum dolor sit amet, consectetur adipiscing elit & so on <tag> ";
  for (int paragraph = 0; paragraph < 2500; ++paragraph) {
    if (paragraph % 10 == 0) stream += Token(TOKEN_OUTLINE_LEVEL, U32(2));
    if (paragraph % 7 == 3) stream += Token(TOKEN_LIST_ITEM, std::string(2, '\0') + U32(1) + U32(2) + "1.");
    stream += Text(words) + Attribute(ATTR_ON + ATTR_BOLD) + Text(words) + Attribute(ATTR_BOLD);
    stream += Token(TOKEN_LINK, std::string(1, LINK_START) + U32(0) + std::string(12, '\0')) + Text("a link");
    stream += Token(TOKEN_LINK, std::string(1, LINK_END));
    stream += Text(words + words) + Token(TOKEN_FIELD, std::string(2, '\0') + U32(paragraph));
    stream += Text(words) + Token(TOKEN_PARAGRAPH_END, "");
  }
  for (int row = 0; row < 200; ++row) {
    // Row 0 opens the table here and takes its row start from the next statement; for later rows
    // this token is itself the row start.
    stream += Token(TOKEN_TABLE, std::string(1, row ? TABLE_ROW_START : TABLE_START) + U32(3));
    if (row == 0) stream += Token(TOKEN_TABLE, std::string(1, TABLE_ROW_START) + U32(0));
    for (int cell = 0; cell < 3; ++cell) {
      stream += Token(TOKEN_TABLE, std::string(1, TABLE_CELL_START) + U32(1)) + Text("cell text") +
                Token(TOKEN_PARAGRAPH_END, "") + Token(TOKEN_TABLE, std::string(1, TABLE_CELL_END) + U32(0));
    }
    stream += Token(TOKEN_TABLE, std::string(1, TABLE_ROW_END) + U32(0));
  }
  return stream + Token(TOKEN_TABLE, std::string(1, TABLE_END) + U32(0));
}

struct Sink {
  size_t written = 0;
};

// The job pointer is really the address of BM_Convert's Sink, so it is cast back here. A write
// only adds to the tally and reports all n bytes as taken.
extern "C" intptr_t BenchRequest(ExportJob *job, int32_t code, intptr_t p, intptr_t n) {
  switch (code) {
    case CREQ_WRITE:
      reinterpret_cast<Sink *>(job)->written += static_cast<size_t>(n);
      return n;
    case CREQ_GET_NAME:
      *reinterpret_cast<const char **>(p) = "https://example.com/page";
      return 1;
    default:
      return 0;
  }
}

template <class T>
void BM_Convert(benchmark::State &state) {
  // Built before the loop, so that making the stream is not timed.
  const std::string stream = Section();
  Sink sink;
  sx_word options[SX_OPTIONS_WORDS] = {};
  void *instance =
      sectex::conv::OpenInstance<T>(reinterpret_cast<ExportJob *>(&sink), &BenchRequest, nullptr, options);
  auto *converter = static_cast<sectex::conv::Converter *>(instance);
  for (auto _ : state) {
    converter->Begin(0, 0, 0);
    const auto *data = reinterpret_cast<const uint8_t *>(stream.data());
    for (size_t offset = 0; offset < stream.size();) {
      // Nothing separates the tokens: the handler's return value alone moves the walk to the next
      // one.
      int32_t length = converter->Handle(data + offset);
      if (length < 1) state.SkipWithError("a handler failed");
      offset += static_cast<size_t>(length);
    }
    converter->End();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  // The sink is not reset between passes, so its total is divided by the input of all iterations
  // together.
  state.counters["output_per_input"] =
      static_cast<double>(sink.written) / (state.iterations() * stream.size());
  delete converter;
}

BENCHMARK_TEMPLATE(BM_Convert, sectex::conv::PlainConverter)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Convert, sectex::conv::WebConverter)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Convert, sectex::conv::TagConverter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
