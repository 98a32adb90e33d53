/*
 * Wraps malloc, calloc, realloc and free with accounting: every block has its requested size in a
 * header, and callers see the address behind it. Growth is first checked against the allocator's
 * byte limit and the calling thread's gate, then the statistics are updated. Blocks must go back
 * through Reallocate or Free here, since the C library knows them by another address.
 */
#include "host/allocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace sectex::host {
namespace {

// Each block carries its size in front, so that Free and Reallocate can
// account for it; the header keeps the block aligned for any type.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                      : sizeof(size_t);
constexpr size_t kLargest = SIZE_MAX - kHeader;

// Set per thread, so a gate affects only allocations made on the thread that installed it.
thread_local AllocationGate gate = nullptr;
thread_local void *gateContext = nullptr;

size_t &SizeOf(void *base) { return *static_cast<size_t *>(base); }
void *User(void *base) { return static_cast<char *>(base) + kHeader; }
void *Base(void *block) { return static_cast<char *>(block) - kHeader; }

}  // namespace

void SetAllocationGate(AllocationGate newGate, void *context) {
  gate = newGate;
  gateContext = context;
}

// A limit of 0 means unlimited. The gate is not asked when the limit has already refused.
bool Allocator::Admits(uint64_t liveBytesAfter) {
  if ((limit_ != 0 && liveBytesAfter > limit_) || (gate && !gate(gateContext))) {
    ++stats_.failures;
    return false;
  }
  return true;
}

void Allocator::Count(int64_t delta) {
  // A negative delta wraps as unsigned, and the modular addition then subtracts it correctly.
  stats_.liveBytes += static_cast<uint64_t>(delta);
  if (stats_.liveBytes > stats_.peakBytes) stats_.peakBytes = stats_.liveBytes;
}

void *Allocator::Allocate(size_t size, bool zeroed) {
  if (size > kLargest || !Admits(stats_.liveBytes + size)) return nullptr;
  void *base = zeroed ? std::calloc(1, kHeader + size) : std::malloc(kHeader + size);
  if (!base) {
    ++stats_.failures;
    return nullptr;
  }
  SizeOf(base) = size;
  Count(static_cast<int64_t>(size));
  ++stats_.liveBlocks;
  ++stats_.allocations;
  return User(base);
}

void *Allocator::Reallocate(void *block, size_t size) {
  if (!block) return Allocate(size, false);
  const size_t old = SizeOf(Base(block));
  // Only growth needs admission; shrinking is not subject to the limit or the gate.
  if (size > kLargest || (size > old && !Admits(stats_.liveBytes + (size - old)))) return nullptr;
  void *base = std::realloc(Base(block), kHeader + size);
  // A failed realloc leaves the old block valid with its header unchanged, so the counts still
  // hold.
  if (!base) {
    ++stats_.failures;
    return nullptr;
  }
  SizeOf(base) = size;
  Count(static_cast<int64_t>(size) - static_cast<int64_t>(old));
  ++stats_.allocations;
  return User(base);
}

void Allocator::Free(void *block) {
  if (!block) return;
  void *base = Base(block);
  // The size must be read before the header is freed with the block.
  Count(-static_cast<int64_t>(SizeOf(base)));
  --stats_.liveBlocks;
  std::free(base);
}

}  // namespace sectex::host
