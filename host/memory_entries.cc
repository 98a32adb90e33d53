// Words 34 to 37 (the allocator, reached through &table[33]), 73 DupString
// and 75 UpperCase.
#include <cstring>

#include "host/host_services.h"
#include "host/service_entries.h"

namespace sectex::host {

extern "C" {

// The allocator handle is an address inside the session's table, and FromAllocator goes from it
// back to the owning session. The false flag asks for memory that is not cleared.
static void *HostAlloc(sx_word *allocator, uint32_t size) {
  return HostServices::FromAllocator(allocator).allocator().Allocate(size, false);
}

static void HostFree(sx_word *allocator, void *block) {
  HostServices::FromAllocator(allocator).allocator().Free(block);
}

static void *HostRealloc(sx_word *allocator, void *block, uint32_t size) {
  return HostServices::FromAllocator(allocator).allocator().Reallocate(block, size);
}

// Zeroed, and refused when count times size overflows or is negative.
static void *HostAllocArray(sx_word *allocator, int32_t count, int32_t entrySize) {
  if (count < 0 || entrySize < 0) return nullptr;
  // Both factors are below 2^31, so the 64-bit product cannot overflow. 65536 entries of 65536
  // bytes make 4294967296, one more than UINT32_MAX, and are refused; a 32-bit product would have
  // wrapped to 0.
  const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(entrySize);
  if (bytes > UINT32_MAX) return nullptr;
  return HostServices::FromAllocator(allocator).allocator().Allocate(static_cast<size_t>(bytes), true);
}

static char *HostDupString(sx_word *services, const char *text) {
  if (!text) return nullptr;
  const size_t length = std::strlen(text);
  // The extra byte holds the terminator. The copy comes from the session's own allocator, so it
  // counts there like a HostAlloc block, and a failed allocation is passed on as null.
  void *copy = HostServices::FromTable(services).allocator().Allocate(length + 1, false);
  if (copy) std::memcpy(copy, text, length + 1);
  return static_cast<char *>(copy);
}

static void HostUpperCase(sx_word *, char *text) {
  for (; text && *text; ++text) {
    // Works in place and changes ASCII letters only, so the bytes of multi-byte UTF-8 characters
    // stay intact.
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

}  // extern "C"

void InstallMemoryEntries(sx_word *table) {
  table[SX_HOST_ALLOC] = reinterpret_cast<sx_word>(HostAlloc);
  table[SX_HOST_FREE] = reinterpret_cast<sx_word>(HostFree);
  table[SX_HOST_REALLOC] = reinterpret_cast<sx_word>(HostRealloc);
  table[SX_HOST_ALLOC_ARRAY] = reinterpret_cast<sx_word>(HostAllocArray);
  table[SX_HOST_DUP_STRING] = reinterpret_cast<sx_word>(HostDupString);
  table[SX_HOST_UPPER_CASE] = reinterpret_cast<sx_word>(HostUpperCase);
}

}  // namespace sectex::host
