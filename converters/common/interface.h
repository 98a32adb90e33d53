// The converter's entry table: every entry is a C function that finds its
// Converter through the instance and lets no exception out.
#ifndef SECTEX_CONVERTERS_COMMON_INTERFACE_H
#define SECTEX_CONVERTERS_COMMON_INTERFACE_H

#include <new>

#include "converters/common/converter.h"
#include "sectex/converter.h"

namespace sectex::conv {

// Number of handler entries: one for every code, Extension (39) included.
inline constexpr int32_t kHandlerCount = TOKEN_MAX_CODE + 1;

// Fills the ConverterInterface with the shared entries and the given Open.
int32_t FillInterface(sx_word *table, SxConverterOpenFn open);

// The body of each converter's Open: a new instance, or null.
template <class T>
void *OpenInstance(ExportJob *job, SxConverterRequestFn request, const sx_word *services,
                   const sx_word *options) noexcept {
  if (!request) return nullptr;
  try {
    return static_cast<Converter *>(new T(job, request, services, options));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace sectex::conv

#endif
