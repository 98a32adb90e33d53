/*
 * Plays the part of an input module that feeds prepared chunks to its caller and records the calls
 * it gets. Install registers the entry and names it as the host's reader; Entry fills the table
 * with forwarders to ReaderAccess, and Open finds the ScriptedReader through FakeModuleContext. A
 * test queues requests with the Send methods beforehand, and Open and Begin send those of their
 * phase through the callback. Read then hands out chunks from the main list or, between
 * OpenSubStream and CloseSubStream, from the chosen sub-stream, each with its own position.
 */
#include "tests/support/scripted_reader.h"

#include <algorithm>
#include <cstring>

namespace sectex::test {

// Cuts the tokens into chunks that report 50, except the last, which reports 100: three chunks
// give 50, 50, 100. Without tokens there is still one empty chunk, so the 100 has a place to go.
std::vector<ReaderChunk> ChunksOf(const Tokens &tokens, size_t max) {
  std::vector<ReaderChunk> chunks;
  for (std::string &bytes : tokens.Chunks(max)) chunks.push_back({std::move(bytes), 50, 0});
  if (chunks.empty()) chunks.push_back({});
  chunks.back().status = 100;
  return chunks;
}

struct ReaderAccess {
  static ScriptedReader &Of(void *instance) { return *static_cast<ScriptedReader *>(instance); }

  static void *Open(ExportJob *job, SxReaderCallbackFn callback, int32_t *wantsStream, sx_word *services,
                    uint32_t flags) {
    auto *reader = static_cast<ScriptedReader *>(FakeModuleContext());
    if (!reader) return nullptr;
    ++reader->opens;
    // The job and callback must be stored before SendPending, which sends through them.
    reader->job = job;
    reader->callback = callback;
    reader->services = services;
    reader->flags = flags;
    if (reader->wantsStream && wantsStream) *wantsStream = 1;
    reader->SendPending(ReaderPhase::Open);
    // The queued requests have already gone out by now, so a failing Open still delivers them.
    return reader->openFails ? nullptr : reader;
  }
  static void Close(void *instance) { ++Of(instance).closes; }
  static int32_t Begin(void *instance, sx_word *identity, uint32_t size, sx_word *stream) {
    ScriptedReader &reader = Of(instance);
    ++reader.begins;
    reader.identity = identity;
    reader.streamSize = size;
    reader.inputStream = stream;
    // Sent before beginError is returned, so a failing Begin delivers its requests too.
    reader.SendPending(ReaderPhase::Begin);
    return reader.beginError;
  }
  static int32_t Read(void *instance, uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
    ScriptedReader &reader = Of(instance);
    ++reader.reads;
    reader.readMaxima.push_back(max);
    const std::vector<ReaderChunk> &chunks = reader.subStream_ ? *reader.subStream_ : reader.chunks;
    // A reference, so the step forward below is kept in the reader. Open and Begin do not rewind
    // next_: a second job on the same reader goes on where the first stopped.
    size_t &next = reader.subStream_ ? reader.subNext_ : reader.next_;
    // Reading past the script is no error: it gives zero bytes with status 100, however often it
    // is repeated.
    if (next >= chunks.size()) {
      *length = 0;
      *status = 100;
      return 0;
    }
    const ReaderChunk &chunk = chunks[next++];
    // A scripted error leaves length and status untouched. The chunk is used up all the same, so
    // the next Read moves on to the one after it.
    if (chunk.result != 0) return chunk.result;
    // A negative max becomes 0 before the cast, which would otherwise make it huge. Bytes beyond
    // max are dropped, not kept for the next Read: a chunk of 10 with a max of 4 delivers 4, so
    // scripts should cut chunks to fit.
    const size_t count = std::min(chunk.bytes.size(), static_cast<size_t>(std::max(max, 0)));
    std::memcpy(buffer, chunk.bytes.data(), count);
    *length = static_cast<int32_t>(count);
    *status = chunk.status;
    return 0;
  }
  // Both pass entries share one list and one answer; the stored entry number tells them apart.
  static intptr_t Pass(void *instance, intptr_t a, intptr_t b) {
    Of(instance).passes.push_back({SX_READER_PASS, a, b});
    return Of(instance).passAnswer;
  }
  static intptr_t Pass2(void *instance, intptr_t a, intptr_t b) {
    Of(instance).passes.push_back({SX_READER_PASS2, a, b});
    return Of(instance).passAnswer;
  }
  // An unknown pair of kind and id answers 1 and leaves the current stream selected. A known one
  // starts at its first chunk each time it is opened. There is no nesting: a second open replaces
  // the first.
  static int32_t OpenSubStream(void *instance, int32_t kind, int32_t id) {
    ScriptedReader &reader = Of(instance);
    reader.subStreamOpens.push_back({kind, id});
    auto found = reader.subStreams.find({kind, id});
    if (found == reader.subStreams.end()) return 1;
    reader.subStream_ = &found->second;
    reader.subNext_ = 0;
    return 0;
  }
  // Goes back to the main list, whose position was not touched meanwhile. The kind is recorded but
  // not compared with the open sub-stream.
  static int32_t CloseSubStream(void *instance, int32_t kind) {
    ScriptedReader &reader = Of(instance);
    reader.subStreamCloses.push_back(kind);
    reader.subStream_ = nullptr;
    return 0;
  }
  static int32_t GetName(void *instance, int32_t id, char *buffer, int32_t size) {
    ScriptedReader &reader = Of(instance);
    reader.nameRequests.push_back(id);
    auto found = reader.names.find(id);
    if (found == reader.names.end() || size <= 0) return 1;
    // Leaves room for the final zero: "Heading" in a buffer of 5 becomes "Head". The size test
    // above keeps size - 1 from going negative.
    const size_t count = std::min(found->second.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, found->second.data(), count);
    buffer[count] = '\0';
    return 0;
  }
  static uint32_t GetCharset(void *instance, uint32_t *wideFlag) {
    ScriptedReader &reader = Of(instance);
    ++reader.charsetRequests;
    if (wideFlag) *wideFlag = reader.wideFlag;
    return reader.charset;
  }

  static int32_t Entry(sx_word *table);
};

extern "C" {
static void *CReaderOpen(ExportJob *job, SxReaderCallbackFn cb, int32_t *wants, sx_word *s, uint32_t f) {
  return ReaderAccess::Open(job, cb, wants, s, f);
}
static void CReaderClose(void *instance) { ReaderAccess::Close(instance); }
static int32_t CReaderBegin(void *instance, sx_word *identity, uint32_t size, sx_word *stream) {
  return ReaderAccess::Begin(instance, identity, size, stream);
}
static int32_t CReaderRead(void *instance, uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return ReaderAccess::Read(instance, buffer, length, status, max);
}
static intptr_t CReaderPass(void *instance, intptr_t a, intptr_t b) {
  return ReaderAccess::Pass(instance, a, b);
}
static intptr_t CReaderPass2(void *instance, intptr_t a, intptr_t b) {
  return ReaderAccess::Pass2(instance, a, b);
}
static int32_t CReaderOpenSub(void *instance, int32_t kind, int32_t id) {
  return ReaderAccess::OpenSubStream(instance, kind, id);
}
static int32_t CReaderCloseSub(void *instance, int32_t kind) {
  return ReaderAccess::CloseSubStream(instance, kind);
}
static int32_t CReaderGetName(void *instance, int32_t id, char *buffer, int32_t size) {
  return ReaderAccess::GetName(instance, id, buffer, size);
}
static uint32_t CReaderGetCharset(void *instance, uint32_t *wideFlag) {
  return ReaderAccess::GetCharset(instance, wideFlag);
}
static int32_t CReaderEntry(sx_word *table) { return ReaderAccess::Entry(table); }
}

// Fills the table and answers 1 even without a module context; Open is then the call that fails,
// by returning null.
int32_t ReaderAccess::Entry(sx_word *table) {
  auto *reader = static_cast<ScriptedReader *>(FakeModuleContext());
  const std::set<int> none;
  const std::set<int> &absent = reader ? reader->absentEntries : none;
  // Takes the function as auto because the entries have different signatures. Absent entries are
  // not cleared, merely left as the caller had them.
  auto set = [&](int entry, auto fn) {
    if (!absent.count(entry)) table[entry] = reinterpret_cast<sx_word>(fn);
  };
  set(SX_READER_OPEN, CReaderOpen);
  set(SX_READER_CLOSE, CReaderClose);
  set(SX_READER_BEGIN, CReaderBegin);
  set(SX_READER_READ, CReaderRead);
  set(SX_READER_PASS, CReaderPass);
  set(SX_READER_OPEN_SUBSTREAM, CReaderOpenSub);
  set(SX_READER_CLOSE_SUBSTREAM, CReaderCloseSub);
  set(SX_READER_GET_NAME, CReaderGetName);
  set(SX_READER_GET_CHARSET, CReaderGetCharset);
  set(SX_READER_PASS2, CReaderPass2);
  return 1;
}

ScriptedReader::ScriptedReader() = default;

// Keeps a later Open on this thread from finding a destroyed reader.
ScriptedReader::~ScriptedReader() { ForgetFakeModuleContext(this); }

SxReaderEntryFn ScriptedReader::entry() { return CReaderEntry; }

// The module is registered under the path and its entry by name, and SetReader gets the same pair
// so that the two agree.
void ScriptedReader::Install(FakeHost &host, const std::string &path, const std::string &entryName) {
  FakeModule &module = host.RegisterModule(path);
  module.entries[entryName] = reinterpret_cast<void *>(CReaderEntry);
  module.context = this;
  host.SetReader(path, entryName);
}

// Without a callback, as before Open, the answer is 0 and the request is still recorded. The
// record is added once the answer is known.
intptr_t ScriptedReader::Callback(int32_t request, void *data) {
  const intptr_t answer = callback ? callback(job, request, data) : 0;
  requestsSent.push_back({request, answer});
  return answer;
}

// Sends in the order of queueing and keeps the queue, so another Open or Begin sends the same
// requests again.
void ScriptedReader::SendPending(ReaderPhase phase) {
  for (const Pending &request : pending_)
    if (request.phase == phase) Callback(request.request, request.data);
}

// Copies the words, so the caller's array may go away at once; the queue points into the copy in
// blocks_.
void ScriptedReader::SendSource(ReaderPhase phase, const std::array<sx_word, SX_SOURCE_WORDS> &words) {
  blocks_.emplace_back(words.begin(), words.end());
  pending_.push_back({phase, SX_RREQ_SOURCE, blocks_.back().data()});
}

void ScriptedReader::SendRecord(ReaderPhase phase, const std::array<sx_word, SX_RECORD_WORDS> &words) {
  blocks_.emplace_back(words.begin(), words.end());
  pending_.push_back({phase, SX_RREQ_RECORD, blocks_.back().data()});
}

// Builds a chain of pointers: the queue points to the block, the block to the name's text entry,
// and that to the bytes. The containers must therefore keep their elements in place as they grow.
void ScriptedReader::SendStyle(ReaderPhase phase, const std::string &name, uint32_t nameCharset,
                               uint32_t outlineLevelPlusOne) {
  nameBytes_.push_back(name + std::string(2, '\0'));  // two zero bytes: empty 16-bit names read as empty
  // The length leaves out the two added zeros: "Title" is stored as 7 bytes with a length of 5.
  nameTexts_.push_back({nameBytes_.back().data(), name.size()});
  std::vector<sx_word> words(SX_STYLE_WORDS, 0);
  words[SX_STYLE_NAME] = reinterpret_cast<sx_word>(&nameTexts_.back());
  words[SX_STYLE_CHARSET] = nameCharset;
  words[SX_STYLE_WORD4] = outlineLevelPlusOne;
  blocks_.push_back(std::move(words));
  pending_.push_back({phase, SX_RREQ_STYLE, blocks_.back().data()});
}

// Leaves the whole block 0, so the name is a null pointer rather than an empty text.
void ScriptedReader::SendNamelessStyle(ReaderPhase phase) {
  blocks_.emplace_back(SX_STYLE_WORDS, 0);
  pending_.push_back({phase, SX_RREQ_STYLE, blocks_.back().data()});
}

// Queues the pointer as it is, without a copy, so the data must stay alive until the phase has
// been sent.
void ScriptedReader::SendRequest(ReaderPhase phase, int32_t request, void *data) {
  pending_.push_back({phase, request, data});
}

}  // namespace sectex::test
