// The index beside a note, reference or name list: finds the first entry of
// a key in constant time, so that recording or looking up n distinct items
// costs O(n), not O(n^2). The list itself stays as it is; the index holds
// only positions into it. keyOf gives an entry's 64-bit key.
#ifndef SECTEX_MODULE_ENTRY_INDEX_H
#define SECTEX_MODULE_ENTRY_INDEX_H

#include "module/interface/export_job.h"

namespace sectex {

// The position of the first entry of entries[0, count) with that key, or
// -1. Without a usable index the entries are scanned.
template <typename Entry, typename KeyOf>
int32_t IndexFind(const EntryIndex &index, const Entry *entries, int32_t count, uint64_t key, KeyOf keyOf);

// Records entries[position], the list's newest entry, unless its key is
// indexed already. A failed allocation drops the index for good.
template <typename Entry, typename KeyOf>
void IndexAdd(const ExportJob *job, EntryIndex &index, const Entry *entries, int32_t position, KeyOf keyOf);

// Forgets entries[position], the list's newest entry, before it is removed.
template <typename Entry, typename KeyOf>
void IndexRemove(EntryIndex &index, const Entry *entries, int32_t position, KeyOf keyOf);

void ReleaseEntryIndex(const ExportJob *job, EntryIndex &index);

// --- implementation ---

uint32_t EntryHash(uint64_t key);
// A zeroed slot array of capacity slots, or null.
int32_t *NewSlots(const ExportJob *job, uint32_t capacity);

// The slot that holds the key's position plus one, or the free slot where
// it would go (linear probing).
template <typename Entry, typename KeyOf>
uint32_t FindSlot(const EntryIndex &index, const Entry *entries, uint64_t key, KeyOf keyOf) {
  const uint32_t mask = index.capacity - 1;
  for (uint32_t slot = EntryHash(key) & mask;; slot = (slot + 1) & mask) {
    const int32_t held = index.slots[slot];
    if (held == 0 || keyOf(entries[held - 1]) == key) return slot;
  }
}

template <typename Entry, typename KeyOf>
int32_t IndexFind(const EntryIndex &index, const Entry *entries, int32_t count, uint64_t key, KeyOf keyOf) {
  if (index.failed || !index.slots) {
    for (int32_t i = 0; i < count; ++i)
      if (keyOf(entries[i]) == key) return i;
    return -1;
  }
  return index.slots[FindSlot(index, entries, key, keyOf)] - 1;
}

template <typename Entry, typename KeyOf>
void IndexAdd(const ExportJob *job, EntryIndex &index, const Entry *entries, int32_t position, KeyOf keyOf) {
  if (index.failed) return;
  const auto insert = [&](int32_t at) {
    int32_t &slot = index.slots[FindSlot(index, entries, keyOf(entries[at]), keyOf)];
    if (slot == 0) slot = at + 1, ++index.used;
  };
  // At most half full, so that probes stay short; a new table takes in
  // every entry before position again.
  if (!index.slots || (index.used + 1) * 2 > index.capacity) {
    constexpr uint32_t kFirstCapacity = 64;
    const uint32_t capacity = index.capacity ? index.capacity * 2 : kFirstCapacity;
    int32_t *slots = capacity > index.capacity ? NewSlots(job, capacity) : nullptr;
    ReleaseEntryIndex(job, index);
    if (!slots) {
      index.failed = 1;
      return;
    }
    index.slots = slots;
    index.capacity = capacity;
    for (int32_t i = 0; i < position; ++i) insert(i);
  }
  insert(position);
}

template <typename Entry, typename KeyOf>
void IndexRemove(EntryIndex &index, const Entry *entries, int32_t position, KeyOf keyOf) {
  if (index.failed || !index.slots) return;
  const uint32_t mask = index.capacity - 1;
  uint32_t hole = FindSlot(index, entries, keyOf(entries[position]), keyOf);
  if (index.slots[hole] != position + 1) return;  // an earlier entry holds the key
  index.slots[hole] = 0;
  --index.used;
  // Moves back the entries of the probe run behind the hole that would no
  // longer be found past it.
  for (uint32_t slot = (hole + 1) & mask; index.slots[slot] != 0; slot = (slot + 1) & mask) {
    const uint32_t home = EntryHash(keyOf(entries[index.slots[slot] - 1])) & mask;
    if (((slot - home) & mask) >= ((slot - hole) & mask)) {
      index.slots[hole] = index.slots[slot];
      index.slots[slot] = 0;
      hole = slot;
    }
  }
}

}  // namespace sectex

#endif
