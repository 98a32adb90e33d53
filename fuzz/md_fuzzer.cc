// libFuzzer target: Markdown through the Markdown reader, main stream and
// every footnote it refers to. Seeds: the project's Markdown fixtures and
// fuzz/corpus/md (small documents of every construct).
#include "fuzz/reader_fuzz_driver.h"
#include "readers/md/md_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  stream.Assign(data, size);
  reader_fuzz::RunReader<md::MdReader>(stream);
  return 0;
}
