// libFuzzer target: web pages through the HTML reader, main stream and every
// note it refers to. Seeds: the project's HTML fixtures and fuzz/corpus/html
// (pages of every construct, charset declaration and note convention).
#include "fuzz/reader_fuzz_driver.h"
#include "readers/html/html_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  stream.Assign(data, size);
  reader_fuzz::RunReader<html::HtmlReader>(stream);
  return 0;
}
