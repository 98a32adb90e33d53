/*
 * Fills a converter's entry table with C functions that work on a Converter passed as an untyped
 * instance pointer. The caller supplies the function for the open slot; the other slots get the
 * shared entries below, which cast the instance back and forward to the Converter's own methods.
 * Begin and End turn an exception into 0, the same answer they give for a null instance.
 */
#include "converters/common/interface.h"

namespace sectex::conv {
namespace {

// The cast holds only if the pointer was a Converter* when it became void*, as OpenInstance makes
// it; a pointer to the derived class might have another address.
Converter *Of(void *instance) { return static_cast<Converter *>(instance); }

extern "C" {

void CloseEntry(void *instance, intptr_t) { delete Of(instance); }

int32_t HandleEntry(void *instance, const uint8_t *token) {
  if (!instance || !token) return -1;
  return Of(instance)->Handle(token);
}

int32_t BeginEntry(void *instance, uint32_t flags, uint32_t, int32_t, uint32_t, int32_t title,
                   uint32_t noteMode) {
  if (!instance) return 0;
  try {
    return Of(instance)->Begin(flags, title, noteMode);
  } catch (...) {
    return 0;
  }
}

int32_t EndEntry(void *instance) {
  if (!instance) return 0;
  try {
    return Of(instance)->End();
  } catch (...) {
    return 0;
  }
}

intptr_t PassthroughEntry(void *instance) { return instance ? Of(instance)->Passthrough() : 0; }

}  // extern "C"

// One function stands under each of the forty codes, because Handle receives the token itself. If
// kHandlerCount grows, add entries here: missing initialisers would become null pointers.
const SxTokenHandlerFn kHandlers[kHandlerCount] = {
    HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry,
    HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry,
    HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry,
    HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry,
    HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry, HandleEntry};

}  // namespace

int32_t FillInterface(sx_word *table, SxConverterOpenFn open) {
  if (!table) return 0;
  table[SX_CONV_CLOSE] = reinterpret_cast<sx_word>(&CloseEntry);
  // The table receives the address of the static array, not a copy of the handlers.
  table[SX_CONV_HANDLERS] = reinterpret_cast<sx_word>(kHandlers);
  table[SX_CONV_OPEN] = reinterpret_cast<sx_word>(open);
  table[SX_CONV_BEGIN] = reinterpret_cast<sx_word>(&BeginEntry);
  table[SX_CONV_END] = reinterpret_cast<sx_word>(&EndEntry);
  table[SX_CONV_PASSTHROUGH] = reinterpret_cast<sx_word>(&PassthroughEntry);
  table[SX_CONV_HANDLER_COUNT] = static_cast<sx_word>(kHandlerCount);
  return 1;
}

}  // namespace sectex::conv
