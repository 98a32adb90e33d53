// The C entries of the services table, by concern. Each Install function
// stores its entries into a table; HostServices calls them all.
#ifndef SECTEX_HOST_SERVICE_ENTRIES_H
#define SECTEX_HOST_SERVICE_ENTRIES_H

#include "sectex/base.h"

namespace sectex::host {

void InstallMemoryEntries(sx_word *table);   // 34-37, 73, 75
void InstallModuleEntries(sx_word *table);   // 3-5, 67
void InstallCharsetEntries(sx_word *table);  // 76, 89-91, 93
void InstallTempNameEntry(sx_word *table);   // 22
void InstallWindow(sx_word *table);          // 0
void InstallPluginRequests(sx_word *table);  // 18, 80, 81

}  // namespace sectex::host

#endif
