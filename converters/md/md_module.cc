// The module entry of mdemit: ordinal 26 fills the converter table.
#include "converters/common/interface.h"
#include "converters/md/md_converter.h"

extern "C" {
static void *MdOpen(ExportJob *job, SxConverterRequestFn request, intptr_t, sx_word *, sx_word *services,
                    intptr_t, sx_word *options, uint32_t) {
  return sectex::conv::OpenInstance<sectex::conv::MdConverter>(job, request, services, options);
}
}

SX_EXPORT int32_t sx_ordinal_26(sx_word *table) { return sectex::conv::FillInterface(table, &MdOpen); }
