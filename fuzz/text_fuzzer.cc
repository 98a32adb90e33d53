// libFuzzer target: plain texts through the text reader. The first byte
// chooses the settings (bits 0-1 the heading guesses, bits 2-3 a named
// charset or detection); the rest is the text. Seeds: fuzz/corpus/text.
#include "fuzz/reader_fuzz_driver.h"
#include "readers/text/text_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  static const char *const kCharsets[] = {"", "", "SHIFT_JIS", "UTF-16LE"};
  static reader_fuzz::MemoryStream stream;
  stream.Assign(data + 1, size - 1);
  kit::HostChoices choices;
  choices.textHeadings = data[0] & 3;
  choices.inputCharset = kCharsets[(data[0] >> 2) & 3];
  text::TextReader reader(nullptr, &reader_fuzz::Callback);
  reader.Configure(choices);
  sx_word identity[SX_IDENTITY_WORDS] = {};
  if (reader.Begin(identity, stream.object()) != 0) return 0;
  reader_fuzz::ReadStream(reader);
  return 0;
}
