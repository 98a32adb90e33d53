// Words 18 ReaderRequest1, 80 ReaderRequest10 and 81 ConverterRequest10:
// plug-ins hand the host a message this way (a stage reached, something
// skipped or approximated); the host keeps it among the job's diagnostics,
// which the CLI prints with --verbose. A null message is answered 0.
// Converters also hand over chunk events, for the chunk recorder.
#include <cstring>
#include <string>

#include "host/chunk_recorder.h"
#include "host/host_services.h"
#include "host/service_entries.h"

namespace sectex::host {
namespace {

// The module zeroes byte 59 of a request-1 block; other messages are read
// up to their terminator, at most this far.
constexpr size_t kBlockMessage = 60;
constexpr size_t kMaxMessage = 4096;

intptr_t Keep(sx_word *services, const char *from, const void *text, size_t limit) {
  if (!text) return 0;
  try {
    const char *message = static_cast<const char *>(text);
    HostServices::FromTable(services).AddDiagnostic(std::string(from) + ": " +
                                                    std::string(message, strnlen(message, limit)));
    return 1;
  } catch (...) {
    return 0;
  }
}

intptr_t RecordChunkEvent(sx_word *services, intptr_t p) {
  ChunkRecorder *recorder = HostServices::FromTable(services).chunkRecorder();
  if (!recorder || p == 0) return 0;
  try {
    recorder->Add(reinterpret_cast<const sx_word *>(p));
    return 1;
  } catch (...) {
    return 0;
  }
}

intptr_t AnswerTargetFile(sx_word *services, intptr_t p) {
  auto *request = reinterpret_cast<sx_word *>(p);
  if (!request) return 0;
  const char *file = HostServices::FromTable(services).TargetFileOf(static_cast<int32_t>(request[0]));
  request[1] = reinterpret_cast<sx_word>(file);
  return file ? 1 : 0;
}

}  // namespace

extern "C" {

static intptr_t HostReaderRequest1(sx_word *services, void *block) {
  return Keep(services, "reader", block, kBlockMessage);
}

static intptr_t HostReaderRequest10(sx_word *services, void *data, intptr_t, intptr_t, intptr_t) {
  return Keep(services, "reader", data, kMaxMessage);
}

// n: SX_HOST_PASS_MESSAGE, p the message; SX_HOST_PASS_HEADING_ID, p an
// SxHeadingId; SX_HOST_PASS_CHUNK_EVENT, p a chunk event record;
// SX_HOST_PASS_TARGET_FILE, p a link's name id and the file to answer.
static intptr_t HostConverterRequest10(sx_word *services, intptr_t p, intptr_t n) {
  if (n == SX_HOST_PASS_CHUNK_EVENT) return RecordChunkEvent(services, p);
  if (n == SX_HOST_PASS_TARGET_FILE) return AnswerTargetFile(services, p);
  if (n != SX_HOST_PASS_HEADING_ID)
    return Keep(services, "converter", reinterpret_cast<const void *>(p), kMaxMessage);
  auto *request = reinterpret_cast<SxHeadingId *>(p);
  if (!request) return 0;
  try {
    request->id = HostServices::FromTable(services).AnswerHeadingId(request->bookmark);
    return request->id ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

void InstallPluginRequests(sx_word *table) {
  table[SX_HOST_READER_REQUEST1] = reinterpret_cast<sx_word>(HostReaderRequest1);
  table[SX_HOST_READER_REQUEST10] = reinterpret_cast<sx_word>(HostReaderRequest10);
  table[SX_HOST_CONVERTER_REQUEST10] = reinterpret_cast<sx_word>(HostConverterRequest10);
}

}  // namespace sectex::host
