// Slot arrays and the hash of the index beside note, reference and name lists.
#include "module/analysis/entry_index.h"

#include <cstring>

#include "module/interface/host_access.h"

namespace sectex {

uint32_t EntryHash(uint64_t key) {
  // A 64-bit finaliser: ids and anchors that count up in steps still spread.
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdull;
  key ^= key >> 33;
  key *= 0xc4ceb9fe1a85ec53ull;
  key ^= key >> 33;
  return static_cast<uint32_t>(key);
}

int32_t *NewSlots(const ExportJob *job, uint32_t capacity) {
  if (capacity > UINT32_MAX / sizeof(int32_t)) return nullptr;
  const auto bytes = static_cast<uint32_t>(capacity * sizeof(int32_t));
  auto *slots = static_cast<int32_t *>(HostAlloc(job, bytes));
  if (slots) std::memset(slots, 0, bytes);
  return slots;
}

void ReleaseEntryIndex(const ExportJob *job, EntryIndex &index) {
  if (index.slots) HostFree(job, index.slots);
  index.slots = nullptr;
  index.capacity = 0;
  index.used = 0;
}

}  // namespace sectex
