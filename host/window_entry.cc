// Word 0, the host window: answers the image-directory message with the
// input document's path. The module keeps the answer's directory and puts
// the image's file name behind it, so images next to the document are found.
#include <cstring>

#include "host/host_services.h"
#include "host/service_entries.h"

namespace sectex::host {
namespace {

constexpr size_t kAnswerBytes = 4096;  // behind the buffer's first 32-bit word

}  // namespace

extern "C" {

static int32_t HostWindow(void *window, uint32_t message, uintptr_t param, void *buffer) {
  if (!window || !buffer || message != SX_WINDOW_IMAGE_DIRECTORY || param != 4) return 0;
  const std::string &path = HostServices::FromTable(static_cast<sx_word *>(window)).settings().documentPath;
  uint32_t capacity = 0;
  std::memcpy(&capacity, buffer, sizeof(capacity));
  if (capacity > kAnswerBytes) capacity = kAnswerBytes;
  if (path.empty() || path.size() >= capacity) return 0;
  std::memcpy(static_cast<char *>(buffer) + sizeof(uint32_t), path.c_str(), path.size() + 1);
  return 1;
}

}  // extern "C"

void InstallWindow(sx_word *table) { table[SX_HOST_WINDOW] = reinterpret_cast<sx_word>(HostWindow); }

}  // namespace sectex::host
