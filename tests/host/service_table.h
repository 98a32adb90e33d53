// Typed calls into a HostServices table, as a plug-in makes them.
#ifndef SECTEX_TESTS_HOST_SERVICE_TABLE_H
#define SECTEX_TESTS_HOST_SERVICE_TABLE_H

#include "host/host_services.h"
#include "sectex/host.h"

namespace sectex::test {

template <typename Fn>
Fn Entry(host::HostServices &services, int word) {
  return reinterpret_cast<Fn>(services.table()[word]);
}

inline sx_word *Allocator(host::HostServices &services) { return &services.table()[SX_HOST_ALLOCATOR]; }

}  // namespace sectex::test

#endif
