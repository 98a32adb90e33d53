// The allocator behind HostServices words 34 to 37: the system heap, with
// accounting of live and peak bytes and an optional ceiling on live bytes.
#ifndef SECTEX_HOST_ALLOCATOR_H
#define SECTEX_HOST_ALLOCATOR_H

#include <cstddef>
#include <cstdint>

namespace sectex::host {

struct AllocatorStats {
  uint64_t liveBytes = 0;
  uint64_t peakBytes = 0;
  uint64_t liveBlocks = 0;
  uint64_t allocations = 0;  // successful Alloc, Realloc, AllocArray and DupString calls
  uint64_t failures = 0;     // refused requests
};

class Allocator {
 public:
  Allocator() = default;
  Allocator(const Allocator &) = delete;
  Allocator &operator=(const Allocator &) = delete;

  // Requests that would take the live bytes above limit fail; 0 means none.
  void SetLimit(uint64_t limit) { limit_ = limit; }

  void *Allocate(size_t size, bool zeroed);
  // A null block allocates; on failure the block stays as it was.
  void *Reallocate(void *block, size_t size);
  void Free(void *block);

  const AllocatorStats &stats() const { return stats_; }

 private:
  bool Admits(uint64_t liveBytesAfter);
  void Count(int64_t delta);

  uint64_t limit_ = 0;
  AllocatorStats stats_;
};

// Fault injection for tests: while a gate is set on a thread, every request
// that allocates or grows a block on that thread asks it first and fails, as
// if the heap were exhausted, when it answers false. Null clears the gate.
using AllocationGate = bool (*)(void *context);
void SetAllocationGate(AllocationGate gate, void *context);

}  // namespace sectex::host

#endif
