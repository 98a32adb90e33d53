// What went wrong with a document, in words and as the CLI's exit code.
#ifndef SECTEX_HOST_FAILURE_H
#define SECTEX_HOST_FAILURE_H

#include <cstdint>
#include <string>

namespace sectex::host {

// Each kind is one exit code of the CLI (docs/cli.md).
enum class FailureKind {
  kNone = 0,
  kSeveral = 1,   // several documents failed for different reasons
  kUsage = 2,     // the command line is wrong
  kInput = 3,     // the document is missing or cannot be read
  kNoReader = 4,  // no reader for this format
  kDamaged = 5,   // the document is damaged or refused
  kOutOfMemory = 6,
  kCancelled = 7,
  kOutput = 8,        // the output cannot be written
  kInstallation = 9,  // a module of sectex is missing or does not load
  kInternal = 10      // a module failed while rendering
};

struct Failure {
  FailureKind kind = FailureKind::kNone;
  std::string message;  // what went wrong, in words

  explicit operator bool() const { return kind != FailureKind::kNone; }
};

inline int ExitCode(FailureKind kind) { return static_cast<int>(kind); }

// The failure behind a code of BeginJob's error word; reader is the reader's
// own last error (SX_RERR_*, 0 when it gave none), which explains code 4.
Failure BeginFailure(int32_t code, int32_t reader);

// The failure of a BeginJob that answered 0, given its error word, the
// reader's own last error and the requests the job's allocator refused.
// The end of the first pass fails without a code; a first pass that failed
// with 2 and no refused request points at a module or the spool file.
Failure FailedBegin(int32_t code, int32_t reader, uint64_t refusedAllocations);

// A job that lost anything to a refused allocation is no success: the
// module drops a note, link, style or image whose memory it cannot get.
Failure LostToMemory(uint64_t refusedAllocations);

// The failure behind one of the readers' codes (SX_RERR_*).
Failure ReaderFailure(int32_t code);

}  // namespace sectex::host

#endif
