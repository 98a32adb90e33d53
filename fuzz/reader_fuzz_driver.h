// Shared by the readers' fuzz targets: runs a reader instance over a
// document held in memory, the way the module would, and aborts on a broken
// promise (a chunk over the limit or ending inside a token).
#ifndef SECTEX_FUZZ_READER_FUZZ_DRIVER_H
#define SECTEX_FUZZ_READER_FUZZ_DRIVER_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sectex/export.h"
#include "sectex/reader.h"
#include "sectex/tokens.h"

namespace reader_fuzz {

// The host's input stream over a package held in memory.
class MemoryStream {
 public:
  // The last word holds this object's own address, which is how the static callbacks find their
  // instance. A copy would carry the original's address, so streams are handed on by reference.
  MemoryStream() {
    words_[SX_STREAM_READY] = reinterpret_cast<sx_word>(&Ready);
    words_[SX_STREAM_READ] = reinterpret_cast<sx_word>(&Read);
    words_[SX_STREAM_SEEK] = reinterpret_cast<sx_word>(&Seek);
    words_[SX_STREAM_TELL] = reinterpret_cast<sx_word>(&Tell);
    words_[SX_STREAM_WORDS - 1] = reinterpret_cast<sx_word>(this);
  }
  // Copies the input and rewinds, so one stream object can serve run after run.
  void Assign(const uint8_t *data, size_t size) {
    bytes_.assign(reinterpret_cast<const char *>(data), size);
    position_ = 0;
  }
  sx_word *object() { return words_; }

 private:
  static MemoryStream &Of(sx_word *s) { return *reinterpret_cast<MemoryStream *>(s[SX_STREAM_WORDS - 1]); }
  static int32_t Ready(sx_word *) { return 1; }
  static int32_t Read(sx_word *s, void *buffer, int32_t size) {
    MemoryStream &m = Of(s);
    if (size < 0) return -1;
    // Cannot wrap: Seek refuses targets beyond the end and Read advances by no more than what is
    // left, so position_ stays within the size. At the end the count is 0.
    const size_t count = std::min(m.bytes_.size() - m.position_, static_cast<size_t>(size));
    std::memcpy(buffer, m.bytes_.data() + m.position_, count);
    m.position_ += count;
    return static_cast<int32_t>(count);
  }
  static int32_t Seek(sx_word *s, int32_t offset, int32_t origin) {
    MemoryStream &m = Of(s);
    // Origin 2 counts from the end, other origins from the start; with 10 bytes, origin 2 and
    // offset -4 give 6. The sum is 64-bit so that it cannot overflow before the range check, and a
    // target equal to the size is accepted.
    const int64_t target = (origin == 2 ? static_cast<int64_t>(m.bytes_.size()) : 0) + offset;
    if (target < 0 || target > static_cast<int64_t>(m.bytes_.size())) return -1;
    m.position_ = static_cast<size_t>(target);
    return 0;
  }
  static int32_t Tell(sx_word *s) { return static_cast<int32_t>(Of(s).position_); }

  sx_word words_[SX_STREAM_WORDS] = {};
  std::string bytes_;
  size_t position_ = 0;
};

inline intptr_t Callback(ExportJob *, int32_t request, void *) { return request == SX_RREQ_STYLE ? 1 : 0; }

// Walks a chunk; false when a token runs past its end.
inline bool WholeTokens(const uint8_t *chunk, size_t length, std::vector<int32_t> *references) {
  size_t at = 0;
  while (at < length) {
    const uint8_t *t = chunk + at;
    if (t[0] > TOKEN_MAX_CODE) return false;
    size_t size = 1;
    // A filler is a single byte with no length; other tokens state their whole length, header
    // included, right after the code. A length below the header would stall or misalign the walk.
    if (t[0] != TOKEN_FILLER) {
      if (length - at < TOKEN_HEADER) return false;
      size = sx_get_u32(t + 1);
      if (size < TOKEN_HEADER) return false;
      // A date field takes up SX_DATE_ROOM more bytes than its stated length, so the step must
      // include them.
      if (t[0] == TOKEN_FIELD && t[FIELD_SUBTYPE] == FIELD_DATE) size += SX_DATE_ROOM;
      if (t[0] == TOKEN_FIELD && t[FIELD_SUBTYPE] <= FIELD_NOTE2 && size >= FIELD_NOTE_LENGTH) {
        // References are stored flat as pairs, kind first and id second, the order in which
        // RunReader hands them to OpenSubStream.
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
template <typename Reader>
std::vector<int32_t> ReadStream(Reader &reader) {
  std::vector<int32_t> references;
  uint8_t buffer[TOKEN_READ_MAX];
  // The cap ends the run even for a reader that keeps delivering chunks and never reports a final
  // status.
  for (int reads = 0; reads < 1000000; ++reads) {
    int32_t length = 0, status = 0;
    if (reader.Read(buffer, &length, &status, TOKEN_READ_MAX) != 0) break;
    if (length < 0 || length > TOKEN_READ_MAX) std::abort();
    if (!WholeTokens(buffer, static_cast<size_t>(length), &references)) std::abort();
    if (status >= 100) break;
    // Status 100 or more is the end; before that, an empty chunk would mean a reader that makes no
    // progress.
    if (length == 0) std::abort();
  }
  return references;
}

// Reader: a reader instance class (docx::DocxReader, odt::OdtReader).
template <typename Reader>
void RunReader(MemoryStream &stream) {
  Reader reader(nullptr, &Callback);
  sx_word identity[SX_IDENTITY_WORDS] = {};
  if (reader.Begin(identity, stream.object()) != 0) return;
  const std::vector<int32_t> references = ReadStream(reader);
  // Steps by pairs, so at most 32 sub-streams are opened. References met inside a sub-stream are
  // dropped, which keeps this from nesting.
  for (size_t i = 0; i + 1 < references.size() && i < 64; i += 2) {
    if (reader.OpenSubStream(references[i], references[i + 1]) == 0) ReadStream(reader);
    // Called even when the open was refused, so readers must accept a close without an open
    // sub-stream.
    reader.CloseSubStream();
  }
  char name[64];
  for (int32_t id = 0; id < 4; ++id) reader.GetName(id, name, sizeof(name));
  char value[16];
  SxProperty property{"title", value, sizeof(value), 0};
  reader.Pass(reinterpret_cast<intptr_t>(&property), SX_PASS_PROPERTY);
  SxNoteLabel label{0, 1, {}, 0};
  reader.Pass(reinterpret_cast<intptr_t>(&label), SX_PASS_NOTE_LABEL);
}

}  // namespace reader_fuzz

#endif
