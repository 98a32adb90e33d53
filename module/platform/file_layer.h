// The spool file's file layer: a stream level that counts items over a
// handle level that counts bytes. Failures answer all ones (or 0 items) and
// set errno. Offsets are 64-bit so spool files may pass 2 GiB.
#ifndef SECTEX_MODULE_FILE_LAYER_H
#define SECTEX_MODULE_FILE_LAYER_H

#include <cstdint>

#include "module/interface/export_job.h"

namespace sectex {
enum : int32_t {
  OPEN_WRONLY = 0x1,
  OPEN_RDWR = 0x2,
  OPEN_APPEND = 0x8,
  OPEN_TEMPORARY = 0x40,
  OPEN_CREAT = 0x100,
  OPEN_TRUNC = 0x200,
  OPEN_EXCL = 0x400
};

// One piece of a gathered write or a scattered read.
struct FileSpan {
  void *data;
  uint32_t size;
};

FileHandle FileOpen(const char *name, const char *mode);
uint32_t FileRead(FileHandle file, void *buffer, uint32_t itemSize, uint32_t itemCount);
uint32_t FileWrite(FileHandle file, const void *buffer, uint32_t itemSize, uint32_t itemCount);
int32_t FileSeek(FileHandle file, int64_t offset, int32_t origin);  // 0 or -1
void FileClose(FileHandle file);

// The open-flag word that FileOpen derives from a mode string.
int32_t FileModeFlags(const char *mode);
FileHandle SysOpen(const char *name, int32_t flags);
int64_t SysRead(FileHandle file, void *buffer, uint32_t count);
int64_t SysWrite(FileHandle file, const void *buffer, uint32_t count);
// The spans in order, with as few calls as the system allows; the bytes
// moved (fewer at a failure or the end of the file), -1 when none moved.
int64_t SysWriteSpans(FileHandle file, const FileSpan *spans, uint32_t count);
int64_t SysReadSpans(FileHandle file, const FileSpan *spans, uint32_t count);
int64_t SysSeek(FileHandle file, int64_t offset, int32_t origin);
int32_t SysClose(FileHandle file);
}  // namespace sectex

#endif
