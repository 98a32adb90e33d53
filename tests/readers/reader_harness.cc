// The stand-in for the export module.
#include "tests/readers/reader_harness.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sectex/base.h"
#include "sectex/export.h"
#include "sectex/host.h"
#include "sectex/tokens.h"

namespace docx_test {
namespace {

// The size of the unit at p as the module steps it: a date field with its room.
size_t UnitSize(const uint8_t *p, size_t available) {
  // A filler is a single byte with no header, so it must be handled before the size is read.
  if (p[0] == TOKEN_FILLER) return 1;
  // Zero tells CheckChunk that the header itself is cut off; no size can be read from fewer bytes.
  if (available < TOKEN_HEADER) return 0;
  size_t size = sx_get_u32(p + 1);
  // A date field occupies SX_DATE_ROOM bytes more than its header states. The check on available
  // keeps the subtype read inside the chunk.
  if (p[0] == TOKEN_FIELD && available > FIELD_SUBTYPE && p[FIELD_SUBTYPE] == FIELD_DATE)
    size += SX_DATE_ROOM;
  return size;
}

// Returns an empty string when the chunk divides exactly into whole units, otherwise the first
// problem with its offset in this chunk. An empty chunk passes.
std::string CheckChunk(const uint8_t *chunk, size_t length) {
  size_t at = 0;
  while (at < length) {
    if (chunk[at] > TOKEN_MAX_CODE) return "invalid code at " + std::to_string(at);
    const size_t size = UnitSize(chunk + at, length - at);
    // The zero test also keeps the loop moving, since a unit of size 0 would never advance the
    // offset.
    if (size == 0 || at + size > length) return "token cut at chunk end, offset " + std::to_string(at);
    at += size;
  }
  return {};
}

}  // namespace

// All sessions share one table, filled on the first call. The module is never closed, so the
// function pointers in the table stay valid until the process ends.
const sx_word *ReaderTable() {
  static sx_word table[SX_READER_ENTRIES] = {};
  static bool loaded = false;
  if (!loaded) {
    // RTLD_NOW resolves the module's functions at load, so a missing symbol fails here and not in
    // the middle of a test.
    void *module = dlopen(READER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) throw std::runtime_error(dlerror());
    auto entry = reinterpret_cast<SxReaderEntryFn>(dlsym(module, SX_READER_ENTRY_NAME));
    if (!entry || !entry(table)) throw std::runtime_error("no reader entry");
    // Set only after the entry has succeeded, so a call that threw leaves the next one to try
    // again.
    loaded = true;
  }
  return table;
}

ReaderSession::ReaderSession(sx_word inflationBudgetMiB, const SxReaderSettings *settings,
                             sx_word readerThreads, SxHostCancelledFn cancelled)
    : table_(ReaderTable()), services_(SX_HOST_WORDS) {
  // Only these four service words are filled; the others stay zero. The array is a member, so its
  // address stays good after the constructor returns.
  services_[SX_HOST_CANCELLED] = reinterpret_cast<sx_word>(cancelled);
  services_[SX_HOST_INFLATION_BUDGET] = inflationBudgetMiB;
  services_[SX_HOST_READER_SETTINGS] = reinterpret_cast<sx_word>(settings);
  services_[SX_HOST_READER_THREADS] = readerThreads;
  int32_t wantsStream = 0;
  auto open = reinterpret_cast<SxReaderOpenFn>(table_[SX_READER_OPEN]);
  // The session passes itself as the job. The pointer is only a handle that Callback casts back,
  // so it must never be used as a real ExportJob.
  instance_ = open(reinterpret_cast<ExportJob *>(this), &Callback, &wantsStream, services_.data(), 0x2F6);
  if (!instance_) throw std::runtime_error("ReaderOpen failed");
  if (!wantsStream) throw std::runtime_error("the reader does not ask for the input stream");
}

ReaderSession::~ReaderSession() { reinterpret_cast<SxReaderCloseFn>(table_[SX_READER_CLOSE])(instance_); }

// Plays the host's side of the reader's requests and records what was asked, so tests can inspect
// it afterwards. Requests it does not know get 0.
intptr_t ReaderSession::Callback(ExportJob *job, int32_t request, void *data) {
  auto *self = reinterpret_cast<ReaderSession *>(job);
  const auto *words = static_cast<const sx_word *>(data);
  switch (request) {
    case SX_RREQ_SOURCE:
      ++self->sourceRequests;
      // The words are copied, so the test can look at them after the call has returned.
      self->source.assign(words, words + SX_SOURCE_WORDS);
      return 1;
    case SX_RREQ_RECORD:
      return ++self->recordRequests;
    case SX_RREQ_STYLE: {
      const auto *name = reinterpret_cast<const SxText *>(words[SX_STYLE_NAME]);
      // A style is taken only if it has a name in UTF-8 and is not a heading; otherwise the answer
      // is 0 and nothing is recorded.
      if (!name || static_cast<uint32_t>(words[SX_STYLE_CHARSET]) != SX_CHARSET_UTF8 ||
          words[SX_STYLE_HEADING]) {
        return 0;
      }
      self->styleNames.emplace_back(static_cast<const char *>(name->text), name->length);
      // Kept in step with styleNames: style number n, as returned below, has its name and its word
      // at index n - 1 of the two lists.
      self->styleWord4.push_back(words[SX_STYLE_WORD4]);
      return static_cast<intptr_t>(self->styleNames.size());
    }
    default:
      return 0;
  }
}

int32_t ReaderSession::Begin(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened becomes a null stream, so the test sees the reader's own answer
  // to missing input.
  if (!in) return BeginStream(nullptr);
  return BeginBytes(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

int32_t ReaderSession::BeginBytes(std::string bytes) {
  // The stream is held by the session because reading goes on in later calls. Beginning again
  // replaces it and destroys the previous one.
  stream_ = std::make_unique<sectex::test::InputStream>(std::move(bytes));
  return BeginStream(stream_->object());
}

int32_t ReaderSession::BeginStream(sx_word *stream) {
  sx_word identity[SX_IDENTITY_WORDS] = {};
  // The format is DOCX whatever the bytes hold; the other identity words stay zero.
  identity[SX_IDENTITY_FORMAT] = SX_FORMAT_DOCX;
  return reinterpret_cast<SxReaderBeginFn>(table_[SX_READER_BEGIN])(instance_, identity, 0, stream);
}

// Reads chunks until the status reaches 100, an error comes back or maxChunks is used up. Tokens
// gathered before an error stay in the result.
StreamResult ReaderSession::ReadAll(int32_t max, int maxChunks) {
  StreamResult result;
  auto read = reinterpret_cast<SxReaderReadFn>(table_[SX_READER_READ]);
  // The 64 spare bytes keep a small write past max inside the vector.
  std::vector<uint8_t> buffer(static_cast<size_t>(max) + 64, 0xEE);
  int32_t lastStatus = 0;
  for (int guard = 0; guard < maxChunks; ++guard) {
    // Starting at -1 exposes a call that leaves the length unset: it is reported as "length -1".
    int32_t length = -1, status = -1;
    result.error = read(instance_, buffer.data(), &length, &status, max);
    if (result.error) return result;
    ++result.chunks;
    // This has to stop at once, because the length is used below to check and copy the buffer.
    if (length < 0 || length > max) {
      result.chunkProblem = "length " + std::to_string(length);
      return result;
    }
    // The status may stand still but not drop: 40, 40, 100 is fine and counts two progress
    // reports.
    if (status < lastStatus) result.chunkProblem = "status fell";
    if (status > 0 && status < 100) ++result.progressReports;
    lastStatus = status;
    const std::string problem = CheckChunk(buffer.data(), static_cast<size_t>(length));
    // Keeps an earlier problem, which is usually nearer the cause.
    if (!problem.empty() && result.chunkProblem.empty()) result.chunkProblem = problem;
    result.tokens.insert(result.tokens.end(), buffer.begin(), buffer.begin() + length);
    // Tested before the empty chunk, so the last chunk may be empty. Before the end, an empty one
    // means no progress.
    if (status >= 100) return result;
    if (length == 0) {
      result.chunkProblem = "empty chunk before the end";
      return result;
    }
  }
  result.chunkProblem = "no end";
  return result;
}

StreamResult ReaderSession::ReadSubStream(int32_t kind, int32_t id) {
  auto open = reinterpret_cast<SxReaderOpenSubStreamFn>(table_[SX_READER_OPEN_SUBSTREAM]);
  auto close = reinterpret_cast<SxReaderCloseSubStreamFn>(table_[SX_READER_CLOSE_SUBSTREAM]);
  // If the open fails there is nothing to close, and -1 stands for the error.
  if (open(instance_, kind, id) != 0) {
    StreamResult result;
    result.error = -1;
    return result;
  }
  // Sub-streams come through the same read entry as the main text, so the close must follow even
  // when reading ends in an error.
  StreamResult result = ReadAll();
  close(instance_, kind);
  return result;
}

std::string ReaderSession::Name(int32_t id) {
  char buffer[4097] = {};
  auto getName = reinterpret_cast<SxReaderGetNameFn>(table_[SX_READER_GET_NAME]);
  // The marker text keeps a missing name apart from an empty one.
  if (getName(instance_, id, buffer, sizeof(buffer)) != 0) return "<none>";
  return buffer;
}

int32_t ReaderSession::LastError() {
  // Stays -1 if the reader writes no value.
  int32_t error = -1;
  reinterpret_cast<SxReaderPassFn>(table_[SX_READER_PASS])(instance_, reinterpret_cast<intptr_t>(&error),
                                                           SX_PASS_LAST_ERROR);
  return error;
}

std::string ReaderSession::Property(const char *name) {
  char value[256] = {};
  SxProperty request{name, value, sizeof(value), -1};
  reinterpret_cast<SxReaderPassFn>(table_[SX_READER_PASS])(instance_, reinterpret_cast<intptr_t>(&request),
                                                           SX_PASS_PROPERTY);
  return request.result == 0 ? std::string(value) : "<none>";
}

std::string ReaderSession::NoteLabel(int32_t kind, int32_t id) {
  SxNoteLabel request{kind, id, {}, -1};
  reinterpret_cast<SxReaderPassFn>(table_[SX_READER_PASS])(instance_, reinterpret_cast<intptr_t>(&request),
                                                           SX_PASS_NOTE_LABEL);
  return request.result == 0 ? std::string(request.label) : "<none>";
}

// Pieces are appended to the caller's string, which is not cleared first. The lambda captures
// nothing, as a plain function pointer requires, and gets the string through the context.
int32_t ReaderSession::ImageBytes(const char *name, std::string *bytes) {
  SxImageBytes request{name,
                       [](void *context, const void *data, int32_t count) -> int32_t {
                         static_cast<std::string *>(context)->append(static_cast<const char *>(data),
                                                                     static_cast<size_t>(count));
                         return 1;
                       },
                       bytes, -1};
  reinterpret_cast<SxReaderPassFn>(table_[SX_READER_PASS])(instance_, reinterpret_cast<intptr_t>(&request),
                                                           SX_PASS_IMAGE_BYTES);
  return request.result;
}

}  // namespace docx_test
