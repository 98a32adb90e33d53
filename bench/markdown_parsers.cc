// The two Markdown parsers Debian packages, parsing only, on the files
// given: libcmark-gfm (with the table, strikethrough, autolink and tasklist
// extensions and footnotes, its tree walked once) and libmd4c (GitHub's
// dialect, callbacks that do nothing). Best of several runs, in MB/s; the
// reader's choice of md4c rests on these numbers (docs/markdown.md).
// Built when libcmark-gfm is installed; the reader itself does not use it.
// Usage: markdown_parsers FILE...
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <md4c.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double CmarkGfm(const std::string &text) {
  const auto start = std::chrono::steady_clock::now();
  cmark_parser *parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
  for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node *document = cmark_parser_finish(parser);
  cmark_iter *walk = cmark_iter_new(document);
  while (cmark_iter_next(walk) != CMARK_EVENT_DONE) {
  }
  cmark_iter_free(walk);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return Seconds(start);
}

double Md4c(const std::string &text) {
  MD_PARSER parser{};
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS;
  parser.enter_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
  parser.leave_block = [](MD_BLOCKTYPE, void *, void *) { return 0; };
  parser.enter_span = [](MD_SPANTYPE, void *, void *) { return 0; };
  parser.leave_span = [](MD_SPANTYPE, void *, void *) { return 0; };
  parser.text = [](MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; };
  const auto start = std::chrono::steady_clock::now();
  md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr);
  return Seconds(start);
}

}  // namespace

int main(int argc, char **argv) {
  cmark_gfm_core_extensions_ensure_registered();
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) continue;
    const int runs = text.size() > 1000000 ? 5 : 100;
    double cmark = 1e9, md4c = 1e9;
    for (int run = 0; run < runs; ++run) {
      cmark = std::min(cmark, CmarkGfm(text));
      md4c = std::min(md4c, Md4c(text));
    }
    std::printf("%s: %zu bytes, libcmark-gfm %.1f MB/s, libmd4c %.1f MB/s\n", argv[i], text.size(),
                static_cast<double>(text.size()) / cmark / 1e6,
                static_cast<double>(text.size()) / md4c / 1e6);
  }
  return 0;
}
