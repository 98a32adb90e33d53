// libFuzzer target: OpenDocument texts through the ODT reader, packaged or
// flat, main stream and every note and comment it refers to. Seeds: the
// project's ODT fixtures and fuzz/corpus/odt (flat documents, which reach
// the text translator without a zip in the way).
#include "fuzz/reader_fuzz_driver.h"
#include "readers/odt/odt_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  stream.Assign(data, size);
  reader_fuzz::RunReader<odt::OdtReader>(stream);
  return 0;
}
