// libFuzzer target: whole .docx packages through the DOCX reader, main
// stream and every note it refers to. Seeds: tests/corpus/docx.
#include "fuzz/reader_fuzz_driver.h"
#include "readers/docx/docx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  stream.Assign(data, size);
  reader_fuzz::RunReader<docx::DocxReader>(stream);
  return 0;
}
