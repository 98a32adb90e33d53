// Parses a web page with gumbo alone and frees its tree: the floor that
// bench/html_reader_bench.sh sets beside whole conversions of the page.
// Usage: gumbo_floor PAGE
#include <gumbo.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PAGE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput *output = gumbo_parse_with_options(&options, page.data(), page.size());
  std::printf("%u children of the root\n", output->root->v.element.children.length);
  gumbo_destroy_output(&options, output);
  return 0;
}
