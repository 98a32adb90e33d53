// Drives a reader module (READER_MODULE) through its table, standing in for the export
// module: it answers the reader's requests 2, 11 and 12 and reads streams to
// their end, checking that every chunk ends on a token boundary.
#ifndef SECTEX_TESTS_READERS_READER_HARNESS_H
#define SECTEX_TESTS_READERS_READER_HARNESS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sectex/host.h"
#include "sectex/reader.h"
#include "tests/support/streams.h"

namespace docx_test {

// Settings of comments and tracked changes, every other field at its default.
inline SxReaderSettings Settings(int32_t comments, int32_t trackChanges) {
  SxReaderSettings settings{};
  settings.comments = comments;
  settings.trackChanges = trackChanges;
  return settings;
}

// The reader module, loaded once for the test program.
const sx_word *ReaderTable();

struct StreamResult {
  int32_t error = 0;            // ReaderRead's non-zero answer, if any
  std::vector<uint8_t> tokens;  // every byte delivered
  int chunks = 0;
  int progressReports = 0;   // chunks whose status lay between 0 and 100
  std::string chunkProblem;  // a chunk over the limit, or not ending on a token
};

class ReaderSession {
 public:
  // inflationBudgetMiB: the host's SX_HOST_INFLATION_BUDGET word; settings:
  // what its SX_HOST_READER_SETTINGS word gives ReaderOpen, if any;
  // readerThreads: its SX_HOST_READER_THREADS word; cancelled: its
  // SX_HOST_CANCELLED entry.
  explicit ReaderSession(sx_word inflationBudgetMiB = 0, const SxReaderSettings *settings = nullptr,
                         sx_word readerThreads = 0, SxHostCancelledFn cancelled = nullptr);
  ~ReaderSession();
  ReaderSession(const ReaderSession &) = delete;
  ReaderSession &operator=(const ReaderSession &) = delete;

  // ReaderBegin on an input stream holding the file at path (no stream when
  // the file cannot be read); its answer.
  int32_t Begin(const std::string &path);
  // ReaderBegin on an input stream holding bytes.
  int32_t BeginBytes(std::string bytes);
  // Reads to the end, or maxChunks chunks ("no end" then).
  StreamResult ReadAll(int32_t max = 4096, int maxChunks = 10000000);
  // Opens sub-stream (kind, id), reads it whole and closes it; error -1 when
  // it cannot be opened.
  StreamResult ReadSubStream(int32_t kind, int32_t id);
  std::string Name(int32_t id);
  int32_t LastError();
  std::string Property(const char *name);
  // SX_PASS_NOTE_LABEL's label of a footnote (0) or endnote (1), "<none>" when none.
  std::string NoteLabel(int32_t kind, int32_t id);
  // The bytes of an image held in the document; result non-zero when none.
  int32_t ImageBytes(const char *name, std::string *bytes);

  // Requests the reader sent.
  int sourceRequests = 0;
  std::vector<sx_word> source;
  std::vector<std::string> styleNames;
  std::vector<sx_word> styleWord4;
  int recordRequests = 0;

 private:
  static intptr_t Callback(ExportJob *job, int32_t request, void *data);
  int32_t BeginStream(sx_word *stream);

  const sx_word *table_;
  std::vector<sx_word> services_;
  void *instance_ = nullptr;
  std::unique_ptr<sectex::test::InputStream> stream_;
};

}  // namespace docx_test

#endif
