// The input stream that the host gives readers: what it tells the host about
// the reads it serves.
#include <gtest/gtest.h>

#include "host/file_streams.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

// Goes through the function pointer in the stream's own slot, so the tests take the same route as
// a reader.
int32_t Read(host::InputStream &file, void *buffer, int32_t size) {
  auto read = reinterpret_cast<SxStreamReadFn>(file.object()[SX_STREAM_READ]);
  return read(file.object(), buffer, size);
}

TEST(InputStream, TellsTheObserverTheBytesReadSoFar) {
  host::InputStream file;
  file.OpenCopy(std::vector<uint8_t>(10000, 'x'));
  std::vector<uint64_t> seen;
  file.ObserveReads([&](uint64_t bytesRead) {
    seen.push_back(bytesRead);
    return true;
  });
  char buffer[4096];
  EXPECT_EQ(Read(file, buffer, 4096), 4096);
  EXPECT_EQ(Read(file, buffer, 4096), 4096);
  EXPECT_EQ(Read(file, buffer, 4096), 1808);
  EXPECT_EQ(Read(file, buffer, 4096), 0);
  // The counts are running totals: 4096 + 4096 + 1808 = 10000. The read at the end returns 0 but
  // still reports, hence the second 10000.
  EXPECT_EQ(seen, (std::vector<uint64_t>{4096, 8192, 10000, 10000}));
}

TEST(InputStream, AFalseAnswerFailsTheRead) {
  host::InputStream file;
  file.OpenCopy(std::vector<uint8_t>(10, 'x'));
  file.ObserveReads([](uint64_t) { return false; });
  char buffer[16];
  // Ten bytes are waiting and the buffer has room for them, so the -1 comes from the observer's
  // answer alone.
  EXPECT_EQ(Read(file, buffer, sizeof buffer), -1);
}

}  // namespace
}  // namespace sectex::test
