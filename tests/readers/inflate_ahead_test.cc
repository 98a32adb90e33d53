// The main part inflated on a thread of its own: the same tokens as inflated
// inline, the same errors for damaged data, and a reader closed in the
// middle of the part, or after a failure, joins its thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sectex/host.h"
#include "tests/readers/docx_builder.h"
#include "tests/readers/fixtures.h"
#include "tests/readers/reader_harness.h"

namespace docx_test {
namespace {

constexpr sx_word kOneThread = 1, kInflateAhead = 2;

// About 5 MB of XML: many of the thread's blocks, deflated well.
std::string LongBody() {
  std::string body;
  for (int i = 0; i < 25000; ++i) {
    body += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) +
            " with some words</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t> and bold ones</w:t></w:r></w:p>";
  }
  return body;
}

const std::string &Package(bool compress) {
  static const std::string deflated = [] {
    TempFile file;
    WriteZip(file.path(), StandardParts(LongBody()), true);
    return ReadFile(file.path());
  }();
  static const std::string stored = [] {
    TempFile file;
    WriteZip(file.path(), StandardParts(LongBody()), false);
    return ReadFile(file.path());
  }();
  return compress ? deflated : stored;
}

StreamResult ReadWhole(const std::string &bytes, sx_word threads) {
  ReaderSession session(0, nullptr, threads);
  if (int32_t code = session.BeginBytes(bytes)) {
    StreamResult failed;
    failed.error = code;
    return failed;
  }
  return session.ReadAll();
}

// The offset of the CRC field of the entry name in its local header (14)
// and its central directory header (16).
std::vector<size_t> CrcFields(const std::string &zip, const std::string &name) {
  std::vector<size_t> fields;
  for (size_t at = zip.find(name); at != std::string::npos; at = zip.find(name, at + 1)) {
    if (at >= 30 && zip.compare(at - 30, 4, "PK\x03\x04") == 0) fields.push_back(at - 30 + 14);
    if (at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02") == 0) fields.push_back(at - 46 + 16);
  }
  return fields;
}

uint32_t Le(const std::string &zip, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | static_cast<uint8_t>(zip[at + static_cast<size_t>(i)]);
  return value;
}

// The middle of the compressed bytes of the entry whose local CRC field is at crcField.
size_t CompressedMiddle(const std::string &zip, size_t crcField) {
  const size_t header = crcField - 14;
  const size_t data = header + 30 + Le(zip, header + 26, 2) + Le(zip, header + 28, 2);
  const size_t compressed = Le(zip, header + 18, 4);
  EXPECT_GT(compressed, 1000u);
  EXPECT_LE(data + compressed, zip.size());
  return data + compressed / 2;
}

TEST(InflateAhead, GivesTheTokensOfInlineInflation) {
  for (bool compress : {true, false}) {
    const StreamResult inline_ = ReadWhole(Package(compress), kOneThread);
    const StreamResult ahead = ReadWhole(Package(compress), kInflateAhead);
    ASSERT_EQ(inline_.error, 0) << compress;
    ASSERT_EQ(ahead.error, 0) << compress;
    EXPECT_EQ(ahead.chunkProblem, "");
    EXPECT_GT(ahead.tokens.size(), 1000000u);
    EXPECT_TRUE(ahead.tokens == inline_.tokens) << (compress ? "deflated" : "stored");
  }
}

TEST(InflateAhead, FailsOnDamagedDataAsInlineInflationDoes) {
  std::string badCrc = Package(true);
  const std::vector<size_t> fields = CrcFields(badCrc, "word/document.xml");
  ASSERT_EQ(fields.size(), 2u);
  for (size_t field : fields) badCrc[field] = static_cast<char>(badCrc[field] ^ 0x5A);
  std::string badData = Package(true);
  const size_t middle = CompressedMiddle(badData, fields[0]);
  for (size_t i = 0; i < 64; ++i) badData[middle + i] = static_cast<char>(badData[middle + i] ^ 0xFF);
  // A wrong CRC shows at the part's end; damaged bytes inflate to garbage
  // that the parser refuses, or that inflating itself refuses.
  EXPECT_EQ(ReadWhole(badCrc, kOneThread).error, SX_RERR_CORRUPT);
  EXPECT_EQ(ReadWhole(badCrc, kInflateAhead).error, SX_RERR_CORRUPT);
  const StreamResult inline_ = ReadWhole(badData, kOneThread);
  const StreamResult ahead = ReadWhole(badData, kInflateAhead);
  EXPECT_TRUE(inline_.error == SX_RERR_XML || inline_.error == SX_RERR_CORRUPT) << inline_.error;
  EXPECT_TRUE(ahead.error == SX_RERR_XML || ahead.error == SX_RERR_CORRUPT) << ahead.error;
}

// The threads of this process that block SIGHUP, SIGINT and SIGTERM.
size_t ThreadsBlockingSignals() {
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(entry.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      const unsigned long long wanted =
          (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
      if ((mask & wanted) == wanted) ++count;
    }
  }
  return count;
}

// The threads of this process.
size_t Threads() {
  size_t count = 0;
  for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// The threads of this process once a joined thread is gone: join returns as
// the thread wakes its joiner, a moment before the kernel takes its entry
// out of /proc/self/task.
size_t ThreadsAfterJoin(size_t expected) {
  size_t count = Threads();
  for (int wait = 0; wait < 200 && count != expected; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    count = Threads();
  }
  return count;
}

TEST(InflateAhead, AReaderClosedMidwayOrAfterAFailureJoinsItsThread) {
  std::thread([] {}).join();  // a sanitizer's helper thread starts with the first thread
  const size_t before = Threads(), blockingBefore = ThreadsBlockingSignals();
  for (int chunks : {0, 1, 5, 300}) {
    {
      ReaderSession session(0, nullptr, kInflateAhead);
      ASSERT_EQ(session.BeginBytes(Package(true)), 0);
      EXPECT_EQ(Threads(), before + 1) << "no inflating thread";
      // Signals stay with the host's threads.
      EXPECT_EQ(ThreadsBlockingSignals(), blockingBefore + 1);
      const StreamResult part = session.ReadAll(4096, chunks);
      EXPECT_EQ(part.error, 0);
    }  // the session closes with the thread mid-part
    EXPECT_EQ(ThreadsAfterJoin(before), before);
  }
  {
    ReaderSession session(0, nullptr, kOneThread);
    ASSERT_EQ(session.BeginBytes(Package(true)), 0);
    EXPECT_EQ(Threads(), before) << "the host asked for one thread";
  }
  std::string damaged = Package(true);
  const std::vector<size_t> fields = CrcFields(damaged, "word/document.xml");
  ASSERT_FALSE(fields.empty());
  const size_t middle = CompressedMiddle(damaged, fields[0]);
  for (size_t i = 0; i < 64; ++i) damaged[middle + i] = '\0';
  ReaderSession session(0, nullptr, kInflateAhead);
  ASSERT_EQ(session.BeginBytes(damaged), 0);
  EXPECT_NE(session.ReadAll().error, 0);
  EXPECT_NE(session.ReadAll().error, 0);  // the stream stays failed
}

std::atomic<bool> gCancelled{false};
int32_t Cancelled(sx_word *) { return gCancelled ? 1 : 0; }

// A cancel fails the next read at once, whatever the reader has inflated
// ahead: no chunk comes after it, the stream stays failed once the flag
// falls again, and the reader's close joins its thread.
TEST(InflateAhead, ACancelFailsTheNextReadAndTheCloseJoinsTheThread) {
  std::thread([] {}).join();  // a sanitizer's helper thread starts with the first thread
  const size_t before = Threads();
  for (sx_word threads : {kOneThread, kInflateAhead}) {
    for (bool compress : {true, false}) {
      SCOPED_TRACE(testing::Message() << "threads " << threads << ", deflated " << compress);
      {
        gCancelled = false;
        ReaderSession session(0, nullptr, threads, &Cancelled);
        ASSERT_EQ(session.BeginBytes(Package(compress)), 0);
        const StreamResult first = session.ReadAll(4096, 1);
        ASSERT_EQ(first.error, 0);
        ASSERT_EQ(first.chunks, 1);
        gCancelled = true;
        const StreamResult rest = session.ReadAll();
        EXPECT_EQ(rest.error, SX_RERR_IO);
        EXPECT_EQ(rest.chunks, 0);
        EXPECT_EQ(session.LastError(), SX_RERR_IO);
        gCancelled = false;
        EXPECT_EQ(session.ReadAll().error, SX_RERR_IO);
      }
      EXPECT_EQ(ThreadsAfterJoin(before), before);
    }
  }
  gCancelled = false;
  ReaderSession uncancelled(0, nullptr, kInflateAhead, &Cancelled);
  ASSERT_EQ(uncancelled.BeginBytes(Package(true)), 0);
  const StreamResult whole = uncancelled.ReadAll();
  EXPECT_EQ(whole.error, 0);
  EXPECT_EQ(whole.tokens, ReadWhole(Package(true), kOneThread).tokens);
}

}  // namespace
}  // namespace docx_test
