/*
 * Sends messages to the host's window entry and checks when it answers with the document path from
 * ServiceSettings. The answer goes into the caller's buffer, whose first field states how much
 * text fits. A return of 1 means the path was written, 0 that the request was refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service_table.h"

namespace sectex::test {
namespace {

// The stated capacity is 3 less than the array really holds.
struct WindowBuffer {
  uint32_t capacity = 4093;
  char answer[4096] = {};
};

TEST(HostWindow, AnswersTheImageDirectoryMessageWithTheDocumentPath) {
  host::ServiceSettings settings;
  settings.documentPath = "/home/user/docs/report.docx";
  host::HostServices services(settings);
  auto window = reinterpret_cast<SxHostWindowFn>(services.table()[SX_HOST_WINDOW]);
  WindowBuffer buffer;
  ASSERT_EQ(window(services.table(), SX_WINDOW_IMAGE_DIRECTORY, 4, &buffer), 1);
  EXPECT_STREQ(buffer.answer, "/home/user/docs/report.docx");

  WindowBuffer other;
  // An unknown message, a wrong third argument and a null buffer are each refused, and the answer
  // stays untouched.
  EXPECT_EQ(window(services.table(), 5625, 4, &other), 0);
  EXPECT_EQ(window(services.table(), SX_WINDOW_IMAGE_DIRECTORY, 3, &other), 0);
  EXPECT_EQ(window(services.table(), SX_WINDOW_IMAGE_DIRECTORY, 4, nullptr), 0);
  EXPECT_EQ(other.answer[0], 0);
}

TEST(HostWindow, RefusesAnAnswerThatDoesNotFit) {
  host::ServiceSettings settings;
  settings.documentPath = "/a/rather/long/path.docx";
  host::HostServices services(settings);
  auto window = reinterpret_cast<SxHostWindowFn>(services.table()[SX_HOST_WINDOW]);
  WindowBuffer buffer;
  // The path has 24 characters and needs 25 bytes with its terminator.
  buffer.capacity = static_cast<uint32_t>(settings.documentPath.size());  // no room for the terminator
  std::memset(buffer.answer, 'z', sizeof(buffer.answer));
  EXPECT_EQ(window(services.table(), SX_WINDOW_IMAGE_DIRECTORY, 4, &buffer), 0);
  // The first byte is unchanged, so no shortened path was started.
  EXPECT_EQ(buffer.answer[0], 'z');

  host::HostServices noDocument({});
  WindowBuffer empty;
  EXPECT_EQ(reinterpret_cast<SxHostWindowFn>(noDocument.table()[SX_HOST_WINDOW])(
                noDocument.table(), SX_WINDOW_IMAGE_DIRECTORY, 4, &empty),
            0);
}

}  // namespace
}  // namespace sectex::test
