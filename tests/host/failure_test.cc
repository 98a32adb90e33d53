/*
 * Checks how a pair of codes, a main one and the reader's, becomes a failure with a kind and a
 * message. One loop runs a table of pairs and looks for a few words inside each message, so the
 * rest of the wording may change. The checks do not stop the loop, so one run reports each pair
 * that fails.
 */
#include "host/failure.h"

#include <gtest/gtest.h>

#include "sectex/export.h"
#include "sectex/reader.h"

namespace sectex::test {
namespace {

using host::FailureKind;

struct FailureCase {
  int32_t code;
  int32_t reader;
  FailureKind kind;
  const char *words;  // part of the message
};

TEST(Failures, ModuleAndReaderCodesBecomeKindsAndWords) {
  // A reader code given in second place decides: out of memory with an XML error is reported as
  // damaged input, not as lack of memory. Reader codes also work in first place, and an unknown
  // one such as 999 counts as damage and has its number in the message.
  const FailureCase cases[] = {
      {SX_ERR_MODULE, 0, FailureKind::kInstallation, "module"},
      {SX_ERR_MEMORY, 0, FailureKind::kOutOfMemory, "out of memory"},
      {SX_ERR_MEMORY, SX_RERR_XML, FailureKind::kDamaged, "malformed XML"},
      {SX_ERR_CANCELLED, 0, FailureKind::kCancelled, "cancelled"},
      {SX_ERR_INPUT, 0, FailureKind::kDamaged, "read failed"},
      {SX_ERR_INPUT, SX_RERR_CORRUPT, FailureKind::kDamaged, "truncated or corrupt"},
      {SX_ERR_INPUT, SX_RERR_IO, FailureKind::kInput, "cannot be opened or read"},
      {SX_ERR_OUTPUT_KIND, 0, FailureKind::kInternal, "output kind"},
      {SX_ERR_NO_READER, 0, FailureKind::kNoReader, "no reader"},
      {SX_RERR_NOT_ZIP, 0, FailureKind::kDamaged, "not a zip archive"},
      {SX_RERR_NO_MAIN_PART, 0, FailureKind::kDamaged, "no main document part"},
      {SX_RERR_ENCRYPTED, 0, FailureKind::kDamaged, "encrypted"},
      {SX_RERR_DTD, 0, FailureKind::kDamaged, "DTD"},
      {SX_RERR_TOO_DEEP, 0, FailureKind::kDamaged, "nested too deeply"},
      {SX_RERR_TOO_MANY_ENTRIES, 0, FailureKind::kDamaged, "too many entries"},
      {SX_RERR_INFLATION, 0, FailureKind::kDamaged, "inflates"},
      {SX_RERR_TOO_LARGE, 0, FailureKind::kDamaged, "size limit"},
      {SX_RERR_BAD_RELATIONSHIP, 0, FailureKind::kDamaged, "outside the package"},
      {SX_RERR_MEMORY, 0, FailureKind::kOutOfMemory, "out of memory"},
      {999, 0, FailureKind::kDamaged, "reader error 999"},
  };
  for (const FailureCase &c : cases) {
    const host::Failure failure = host::BeginFailure(c.code, c.reader);
    EXPECT_EQ(failure.kind, c.kind) << c.code << "/" << c.reader;
    EXPECT_NE(failure.message.find(c.words), std::string::npos) << c.code << ": " << failure.message;
  }
  // Two zeros mean no failure, and the result then converts to false.
  EXPECT_FALSE(host::BeginFailure(0, 0));
}

}  // namespace
}  // namespace sectex::test
