/*
 * Calls the reader's and the converter's message entries through the service table, as a plug-in
 * does, and checks what HostServices keeps in diagnostics(). A message that is taken answers 1 and
 * is stored behind the name of its sender; a null one answers 0 and stores nothing. The list stops
 * growing at a fixed bound, however often a module repeats itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service_table.h"

namespace sectex::test {
namespace {

TEST(PluginRequests, MessagesBecomeDiagnostics) {
  host::HostServices services({});
  char block[60];
  std::memset(block, 'b', sizeof(block));
  // The terminator takes the last of the 60 bytes, so 59 letters reach the diagnostic.
  block[59] = 0;  // as the module leaves a request-1 block
  EXPECT_EQ(Entry<SxReaderRequest1Fn>(services, SX_HOST_READER_REQUEST1)(services.table(), block), 1);
  char warning[] = "skipped an embedded object";
  EXPECT_EQ(
      Entry<SxReaderRequest10Fn>(services, SX_HOST_READER_REQUEST10)(services.table(), warning, 0, 0, 0), 1);
  char note[] = "image without size";
  EXPECT_EQ(Entry<SxConverterRequest10Fn>(services, SX_HOST_CONVERTER_REQUEST10)(
                services.table(), reinterpret_cast<intptr_t>(note), 0),
            1);
  EXPECT_EQ(
      Entry<SxReaderRequest10Fn>(services, SX_HOST_READER_REQUEST10)(services.table(), nullptr, 0, 0, 0), 0);
  ASSERT_EQ(services.diagnostics().size(), 3u);
  EXPECT_EQ(services.diagnostics()[0], "reader: " + std::string(59, 'b'));
  EXPECT_EQ(services.diagnostics()[1], "reader: skipped an embedded object");
  EXPECT_EQ(services.diagnostics()[2], "converter: image without size");
}

TEST(PluginRequests, DiagnosticsAreBounded) {
  host::HostServices services({});
  char warning[] = "again";
  for (int i = 0; i < 1000; ++i) {
    Entry<SxReaderRequest10Fn>(services, SX_HOST_READER_REQUEST10)(services.table(), warning, 0, 0, 0);
  }
  EXPECT_EQ(services.diagnostics().size(), host::HostServices::kMaxDiagnostics);
}

}  // namespace
}  // namespace sectex::test
