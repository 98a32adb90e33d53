// A reader module for tests, driven by a script: the chunks its reads
// deliver, the requests it sends the module while opening and beginning,
// sub-streams, names and a charset. It records what the module asked of it.
//
//   ScriptedReader reader;
//   reader.SetStream(Tokens().Text("Hi").ParagraphEnd());
//   reader.Install(host);  // registers the module and FindReader's answer
#ifndef SECTEX_TESTS_SUPPORT_SCRIPTED_READER_H
#define SECTEX_TESTS_SUPPORT_SCRIPTED_READER_H

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sectex/reader.h"
#include "tests/support/fake_host.h"
#include "tests/support/token_builder.h"

namespace sectex::test {

struct ReaderChunk {
  std::string bytes;
  int32_t status = 0;  // 100 or more: the stream ends with this chunk
  int32_t result = 0;  // non-zero: the read fails with this answer
};

// Chunks of at most max bytes at token boundaries; the last has status 100.
std::vector<ReaderChunk> ChunksOf(const Tokens &tokens, size_t max = TOKEN_READ_MAX);

enum class ReaderPhase { Open, Begin };

struct ReaderRequestSent {
  int32_t request;
  intptr_t answer;
};

struct PassCall {
  int entry;  // SX_READER_PASS or SX_READER_PASS2
  intptr_t a, b;
};

class ScriptedReader {
 public:
  static constexpr const char *kPath = "/fake/scripted-reader.so";

  ScriptedReader();
  ~ScriptedReader();
  ScriptedReader(const ScriptedReader &) = delete;
  ScriptedReader &operator=(const ScriptedReader &) = delete;

  // Registers this reader as a module at path with its entry, and makes the
  // host's FindReader answer that path and entry.
  void Install(FakeHost &host, const std::string &path = kPath,
               const std::string &entry = SX_READER_ENTRY_NAME);
  // The entry function that fills a ReaderInterface from this reader.
  static SxReaderEntryFn entry();

  // --- script ----------------------------------------------------------
  std::vector<ReaderChunk> chunks;  // the main stream, read in turn
  void SetStream(const Tokens &tokens, size_t max = TOKEN_READ_MAX) { chunks = ChunksOf(tokens, max); }
  // Sub-stream (kind, id): what reads deliver after ReaderOpenSubStream.
  std::map<std::pair<int32_t, int32_t>, std::vector<ReaderChunk>> subStreams;
  void SetSubStream(int32_t kind, int32_t id, const Tokens &tokens, size_t max = TOKEN_READ_MAX) {
    subStreams[{kind, id}] = ChunksOf(tokens, max);
  }
  std::map<int32_t, std::string> names;  // ReaderGetName; absent ids answer 1
  uint32_t charset = 0;                  // ReaderGetCharset
  uint32_t wideFlag = 0;                 // stored through its argument
  int32_t beginError = 0;                // ReaderBegin's answer
  bool openFails = false;                // ReaderOpen answers null
  bool wantsStream = false;              // ReaderOpen sets *wants_stream
  intptr_t passAnswer = 0;
  // Entries left null in the table (SX_READER_CLOSE, SX_READER_PASS, ...).
  std::set<int> absentEntries;

  // Requests sent through the module's callback during Open or Begin.
  // The data stays valid as long as the reader (styles keep the name).
  void SendSource(ReaderPhase phase, const std::array<sx_word, SX_SOURCE_WORDS> &words);
  void SendRecord(ReaderPhase phase, const std::array<sx_word, SX_RECORD_WORDS> &words);
  // A style named name (bytes in charset); word 4 = outlineLevelPlusOne.
  void SendStyle(ReaderPhase phase, const std::string &name, uint32_t nameCharset = SX_CHARSET_UTF8,
                 uint32_t outlineLevelPlusOne = 0);
  // A style whose word 1 is null (no name descriptor).
  void SendNamelessStyle(ReaderPhase phase);
  // Any request with a data address of the test's choice.
  void SendRequest(ReaderPhase phase, int32_t request, void *data);

  // --- record ----------------------------------------------------------
  int opens = 0, begins = 0, closes = 0, reads = 0;
  ExportJob *job = nullptr;
  SxReaderCallbackFn callback = nullptr;
  sx_word *services = nullptr;
  uint32_t flags = 0;
  sx_word *identity = nullptr;
  uint32_t streamSize = 0;
  sx_word *inputStream = nullptr;
  std::vector<int32_t> readMaxima;
  std::vector<ReaderRequestSent> requestsSent;
  std::vector<PassCall> passes;
  std::vector<std::pair<int32_t, int32_t>> subStreamOpens;  // (kind, id)
  std::vector<int32_t> subStreamCloses;
  std::vector<int32_t> nameRequests;
  int charsetRequests = 0;

  // Calls the module's callback as the reader would.
  intptr_t Callback(int32_t request, void *data);

 private:
  friend struct ReaderAccess;
  struct Pending {
    ReaderPhase phase;
    int32_t request;
    void *data;
  };
  void SendPending(ReaderPhase phase);

  std::vector<Pending> pending_;
  std::deque<std::vector<sx_word>> blocks_;  // request data, stable addresses
  std::deque<SxText> nameTexts_;
  std::deque<std::string> nameBytes_;
  size_t next_ = 0;
  const std::vector<ReaderChunk> *subStream_ = nullptr;
  size_t subNext_ = 0;
};

}  // namespace sectex::test

#endif
