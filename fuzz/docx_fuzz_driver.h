// Shared by the DOCX fuzz targets: runs the reader over a package held in a
// memory file, the way the module would, and aborts on a broken promise
// (a chunk over the limit or ending inside a token).
#ifndef SECTEX_FUZZ_DOCX_FUZZ_DRIVER_H
#define SECTEX_FUZZ_DOCX_FUZZ_DRIVER_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "readers/docx/docx_reader.h"
#include "sectex/export.h"
#include "sectex/tokens.h"

namespace docx_fuzz {

// A file in memory that the reader opens by its /proc path.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("docx-fuzz", 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  void Write(const uint8_t *data, size_t size) {
    if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  }
  const std::string &path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

inline intptr_t Callback(ExportJob *, int32_t request, void *) { return request == SX_RREQ_STYLE ? 1 : 0; }

// Walks a chunk; false when a token runs past its end.
inline bool WholeTokens(const uint8_t *chunk, size_t length, std::vector<int32_t> *references) {
  size_t at = 0;
  while (at < length) {
    const uint8_t *t = chunk + at;
    if (t[0] > TOKEN_MAX_CODE) return false;
    size_t size = 1;
    if (t[0] != TOKEN_FILLER) {
      if (length - at < TOKEN_HEADER) return false;
      size = sx_get_u32(t + 1);
      if (size < TOKEN_HEADER) return false;
      if (t[0] == TOKEN_FIELD && t[FIELD_SUBTYPE] == FIELD_DATE) size += SX_DATE_ROOM;
      if (t[0] == TOKEN_FIELD && t[FIELD_SUBTYPE] <= FIELD_NOTE2 && size >= FIELD_NOTE_LENGTH) {
        references->push_back(t[FIELD_SUBTYPE]);
        references->push_back(sx_get_i32(t + FIELD_NOTE_ID));
      }
      if (t[0] == TOKEN_FIELD && t[FIELD_SUBTYPE] == FIELD_REF6 && size >= FIELD_REF_LENGTH) {
        references->push_back(2);
        references->push_back(sx_get_i32(t + FIELD_REF_ID));
      }
    }
    if (at + size > length) return false;
    at += size;
  }
  return true;
}

// Reads the current stream to its end; the note references it met.
inline std::vector<int32_t> ReadStream(docx::DocxReader &reader) {
  std::vector<int32_t> references;
  uint8_t buffer[TOKEN_READ_MAX];
  for (int reads = 0; reads < 1000000; ++reads) {
    int32_t length = 0, status = 0;
    if (reader.Read(buffer, &length, &status, TOKEN_READ_MAX) != 0) break;
    if (length < 0 || length > TOKEN_READ_MAX) std::abort();
    if (!WholeTokens(buffer, static_cast<size_t>(length), &references)) std::abort();
    if (status >= 100) break;
    if (length == 0) std::abort();
  }
  return references;
}

inline void RunReader(const std::string &path) {
  docx::DocxReader reader(nullptr, &Callback);
  sx_word identity[SX_IDENTITY_WORDS] = {};
  identity[SX_IDENTITY_PATH] = reinterpret_cast<sx_word>(path.c_str());
  if (reader.Begin(identity) != 0) return;
  const std::vector<int32_t> references = ReadStream(reader);
  for (size_t i = 0; i + 1 < references.size() && i < 64; i += 2) {
    if (reader.OpenSubStream(references[i], references[i + 1]) == 0) ReadStream(reader);
    reader.CloseSubStream();
  }
  char name[64];
  for (int32_t id = 0; id < 4; ++id) reader.GetName(id, name, sizeof(name));
  char value[16];
  SxProperty property{"title", value, sizeof(value), 0};
  reader.Pass(reinterpret_cast<intptr_t>(&property), SX_PASS_PROPERTY);
}

}  // namespace docx_fuzz

#endif
