// A real module for the loader's tests: two ordinals and a named entry.
#include "sectex/base.h"

SX_EXPORT int32_t sx_ordinal_26(sx_word *) { return 26; }
SX_EXPORT int32_t sx_ordinal_3(sx_word *) { return 3; }
SX_EXPORT int32_t sx_reader_interface(sx_word *) { return 7; }
