// libFuzzer target: PDFs through the PDF reader, main stream to its end.
// Seeds: the project's PDF fixtures (and $SECTEX_CORPUS/pdf when set); with
// fuzz/pdf.dict.
#include "fuzz/reader_fuzz_driver.h"
#include "readers/pdf/pdf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  stream.Assign(data, size);
  reader_fuzz::RunReader<pdf::PdfReader>(stream);
  return 0;
}
