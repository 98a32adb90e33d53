// libzip's source callback on the host's input stream.
#include "readers/common/stream_source.h"

#include <climits>
#include <new>

#include "readers/common/reader_error.h"
#include "sectex/reader.h"

namespace kit {
namespace {

template <typename Fn>
Fn Slot(sx_word *stream, int slot) {
  return reinterpret_cast<Fn>(stream[slot]);
}

// What the callback keeps between calls: libzip asks for the position
// (tell) and computes relative seeks from it.
struct SourceState {
  // Borrowed: the stream has to outlive the libzip source that owns this state.
  InputStream &stream;
  uint64_t position = 0;
  zip_error_t error{};
};

zip_int64_t Fail(SourceState &state, int code) {
  zip_error_set(&state.error, code, 0);
  return -1;
}

zip_int64_t StreamCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  auto &state = *static_cast<SourceState *>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // The stream may have been left anywhere, so opening rewinds it to agree with position 0.
      if (!state.stream.SeekTo(0)) return Fail(state, ZIP_ER_SEEK);
      state.position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      auto *bytes = static_cast<char *>(data);
      zip_uint64_t done = 0;
      // One read may give fewer bytes than asked, so reading repeats until length is met or a read
      // gives 0. A short count therefore means the end of the stream.
      while (done < length) {
        const int64_t got = state.stream.Read(bytes + done, static_cast<size_t>(length - done));
        if (got < 0) return Fail(state, ZIP_ER_READ);
        if (got == 0) break;
        done += static_cast<zip_uint64_t>(got);
      }
      state.position += done;
      return static_cast<zip_int64_t>(done);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &state.error);
      if (!stat) return -1;
      zip_stat_init(stat);
      stat->size = state.stream.size();
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&state.error, data, length);
    case ZIP_SOURCE_SEEK: {
      // data holds libzip's offset and origin. The helper turns them into an absolute target and
      // records its own error, so a negative target returns -1 without Fail.
      const zip_int64_t target =
          zip_source_seek_compute_offset(state.position, state.stream.size(), data, length, &state.error);
      if (target < 0) return -1;
      if (!state.stream.SeekTo(static_cast<uint64_t>(target))) return Fail(state, ZIP_ER_SEEK);
      state.position = static_cast<uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(state.position);
    case ZIP_SOURCE_SUPPORTS:
      // Announces reading and seeking but no writing; commands not handled here end in the default
      // case.
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    // The source's last call: it releases the state that CreateStreamSource allocated, so nothing
    // may use state afterwards.
    case ZIP_SOURCE_FREE:
      zip_error_fini(&state.error);
      delete &state;
      return 0;
    default:
      return Fail(state, ZIP_ER_OPNOTSUPP);
  }
}

}  // namespace

InputStream::InputStream(sx_word *stream) : stream_(stream) {
  if (!stream) throw ReaderError(SX_RERR_IO);
  auto ready = Slot<SxStreamReadyFn>(stream, SX_STREAM_READY);
  auto seek = Slot<SxStreamSeekFn>(stream, SX_STREAM_SEEK);
  auto tell = Slot<SxStreamTellFn>(stream, SX_STREAM_TELL);
  // The slots are tested before ready is called, and the read slot is checked here because Read
  // calls it unchecked.
  if (!ready || !seek || !tell || !stream[SX_STREAM_READ] || !ready(stream)) throw ReaderError(SX_RERR_IO);
  // The size is measured by seeking to the end (origin 2) and asking for the position; the stream
  // is then put back at its start.
  if (seek(stream, 0, 2) != 0) throw ReaderError(SX_RERR_IO);
  const int32_t end = tell(stream);
  if (end < 0 || seek(stream, 0, 0) != 0) throw ReaderError(SX_RERR_IO);
  size_ = static_cast<uint64_t>(end);
}

bool InputStream::SeekTo(uint64_t offset) {
  // The stream's offsets are 32-bit: its size bounds them.
  if (offset > size_ || offset > INT32_MAX) return false;
  return Slot<SxStreamSeekFn>(stream_, SX_STREAM_SEEK)(stream_, static_cast<int32_t>(offset), 0) == 0;
}

int64_t InputStream::Read(void *buffer, size_t size) {
  // The slot counts in 32 bits, so a larger request is cut to INT32_MAX and the caller has to ask
  // again for the rest.
  const int32_t ask = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  const int32_t got = Slot<SxStreamReadFn>(stream_, SX_STREAM_READ)(stream_, buffer, ask);
  // A count above what was asked cannot be a true count of bytes in buffer, so it is an error like
  // a negative one.
  return got < 0 || got > ask ? -1 : got;
}

zip_source_t *CreateStreamSource(InputStream &stream, zip_error_t *error) {
  auto *state = new (std::nothrow) SourceState{stream};
  if (!state) {
    zip_error_set(error, ZIP_ER_MEMORY, 0);
    return nullptr;
  }
  zip_error_init(&state->error);
  // On success the source owns state and frees it through ZIP_SOURCE_FREE; on failure it still
  // belongs to this function.
  zip_source_t *source = zip_source_function_create(StreamCallback, state, error);
  if (!source) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

}  // namespace kit
