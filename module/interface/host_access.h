// Typed access to the host's services table through the job's host context.
#ifndef SECTEX_MODULE_HOST_ACCESS_H
#define SECTEX_MODULE_HOST_ACCESS_H

#include <cstdint>

#include "module/interface/export_job.h"

namespace sectex {

inline sx_word *Services(const ExportJob *job) { return reinterpret_cast<sx_word *>(job->hostContext[0]); }

template <typename Fn>
inline Fn HostEntry(const ExportJob *job, int word) {
  return reinterpret_cast<Fn>(Services(job)[word]);
}

inline void *HostAlloc(const ExportJob *job, uint32_t size) {
  sx_word *services = Services(job);
  return reinterpret_cast<SxAllocFn>(services[SX_HOST_ALLOC])(&services[SX_HOST_ALLOCATOR], size);
}

inline void HostFree(const ExportJob *job, void *block) {
  sx_word *services = Services(job);
  reinterpret_cast<SxFreeFn>(services[SX_HOST_FREE])(&services[SX_HOST_ALLOCATOR], block);
}

inline void *HostRealloc(const ExportJob *job, void *block, uint32_t size) {
  sx_word *services = Services(job);
  return reinterpret_cast<SxReallocFn>(services[SX_HOST_REALLOC])(&services[SX_HOST_ALLOCATOR], block, size);
}

inline void *HostAllocArray(const ExportJob *job, int32_t count, int32_t entrySize) {
  sx_word *services = Services(job);
  return reinterpret_cast<SxAllocArrayFn>(services[SX_HOST_ALLOC_ARRAY])(&services[SX_HOST_ALLOCATOR], count,
                                                                         entrySize);
}

inline char *HostDupString(const ExportJob *job, const char *text) {
  return HostEntry<SxDupStringFn>(job, SX_HOST_DUP_STRING)(Services(job), text);
}

inline uint32_t HostTargetCharset(const ExportJob *job) {
  return static_cast<uint32_t>(Services(job)[SX_HOST_TARGET_CHARSET]);
}

inline void SetHostTargetCharset(const ExportJob *job, uint32_t charset) {
  Services(job)[SX_HOST_TARGET_CHARSET] = charset;
}

inline void SetHostErrorCode(const ExportJob *job, int32_t code) {
  Services(job)[SX_HOST_ERROR_CODE] = static_cast<sx_word>(static_cast<uint32_t>(code));
}

inline int32_t HostErrorCode(const ExportJob *job) {
  return static_cast<int32_t>(Services(job)[SX_HOST_ERROR_CODE]);
}

// An option word read as a 32-bit number; absent options read as all zero.
inline uint32_t OptionWord(const ExportJob *job, int word) {
  return job->options ? static_cast<uint32_t>(job->options[word]) : 0u;
}

// Grows a table of entrySize-byte entries to capacity + step entries with
// Realloc. On failure the table is left as it was and false is returned;
// capacity is committed only after the reallocation succeeded.
template <typename T>
inline bool GrowTable(const ExportJob *job, T *&array, int32_t &capacity, int32_t step) {
  const int64_t wanted = static_cast<int64_t>(capacity) + step;
  const int64_t bytes = wanted * static_cast<int64_t>(sizeof(T));
  if (wanted > INT32_MAX || bytes > UINT32_MAX) return false;
  void *grown = HostRealloc(job, array, static_cast<uint32_t>(bytes));
  if (!grown) return false;
  array = static_cast<T *>(grown);
  capacity = static_cast<int32_t>(wanted);
  return true;
}

}  // namespace sectex

#endif
