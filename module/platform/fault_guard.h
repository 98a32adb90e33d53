// Calls a converter's token handler so that a processor fault inside it
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE) ends the call instead of the process.
#ifndef SECTEX_MODULE_FAULT_GUARD_H
#define SECTEX_MODULE_FAULT_GUARD_H

#include <cstdint>

#include "sectex/converter.h"

namespace sectex {
// True with the handler's answer in *result, false when the handler faulted.
bool GuardedHandlerCall(SxTokenHandlerFn handler, void *instance, const uint8_t *token, int32_t *result);
}  // namespace sectex

#endif
