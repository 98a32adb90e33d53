// libFuzzer target: whole .docx packages through the DOCX reader, main
// stream and every note it refers to. Seeds: tests/corpus/docx.
#include "fuzz/docx_fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static docx_fuzz::MemoryStream stream;
  stream.Assign(data, size);
  docx_fuzz::RunReader(stream);
  return 0;
}
