// libFuzzer target: arbitrary reader chunks through the first pass.
#include "fuzz/first_pass_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  sectex::fuzz::RunFirstPassInput(data, size);
  return 0;
}
