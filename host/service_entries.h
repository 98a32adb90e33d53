// The C entries of the services table, by concern. Each Install function
// stores its entries into a table; HostServices calls them all.
#ifndef SECTEX_HOST_SERVICE_ENTRIES_H
#define SECTEX_HOST_SERVICE_ENTRIES_H

#include <cstdint>

#include "sectex/base.h"

namespace sectex::host {

void InstallMemoryEntries(sx_word *table);   // 34-37, 73, 75
void InstallModuleEntries(sx_word *table);   // 3-5, 67
void InstallCharsetEntries(sx_word *table);  // 76, 89-91, 93
void InstallTempNameEntry(sx_word *table);   // 22
void InstallWindow(sx_word *table);          // 0
void InstallPluginRequests(sx_word *table);  // 18, 80, 81

// MakeTempName where a file cannot be made without a name: a new empty file
// (mkstemp, mode 0600) in $TMPDIR or /tmp whose name starts with the letters,
// digits, '-' and '_' of prefix; its path goes into buffer. False when the
// buffer is too small (no file is left then) or the file cannot be made.
bool MakeNamedTempFile(const char *prefix, char *buffer, int32_t size);

}  // namespace sectex::host

#endif
