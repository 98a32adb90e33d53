// libFuzzer target: the input is word/document.xml alone, packed with fixed
// styles, numbering and footnotes into a stored zip, then read by the DOCX
// reader. Seeds: fuzz/corpus/document_xml.
#include "fuzz/reader_fuzz_driver.h"
#include "fuzz/stored_package.h"
#include "readers/docx/docx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  auto parts = docx_fuzz::DefaultParts();
  parts["word/document.xml"] = std::string_view(reinterpret_cast<const char *>(data), size);
  const std::vector<uint8_t> bytes = docx_fuzz::StoredPackage(parts);
  if (bytes.empty()) return 0;
  stream.Assign(bytes.data(), bytes.size());
  reader_fuzz::RunReader<docx::DocxReader>(stream);
  return 0;
}
