// libFuzzer target: the input names the XML parts of a package, each after a
// line "@@NAME" (word/document.xml when the input starts without one); they
// replace the fixed default parts and the whole is stored uncompressed in a
// zip, so mutations reach the numbering, styles and notes parts as well as
// the body. Seeds: fuzz/corpus/package_parts.
#include "fuzz/reader_fuzz_driver.h"
#include "fuzz/stored_package.h"
#include "readers/docx/docx_reader.h"

namespace {

// Splits "@@name\ncontent@@name\ncontent..." into the parts it names.
void ReadParts(std::string_view input, std::map<std::string, std::string_view> &parts) {
  std::string name = "word/document.xml";
  while (!input.empty()) {
    if (input.substr(0, 2) == "@@") {
      const size_t lineEnd = input.find('\n');
      if (lineEnd == std::string_view::npos) return;
      name = std::string(input.substr(2, lineEnd - 2));
      input.remove_prefix(lineEnd + 1);
    }
    const size_t next = input.find("\n@@");
    const std::string_view content = input.substr(0, next);
    if (!name.empty()) parts[name] = content;
    if (next == std::string_view::npos) return;
    input.remove_prefix(next + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static reader_fuzz::MemoryStream stream;
  auto parts = docx_fuzz::DefaultParts();
  ReadParts(std::string_view(reinterpret_cast<const char *>(data), size), parts);
  const std::vector<uint8_t> bytes = docx_fuzz::StoredPackage(parts);
  if (bytes.empty()) return 0;
  stream.Assign(bytes.data(), bytes.size());
  reader_fuzz::RunReader<docx::DocxReader>(stream);
  return 0;
}
