// Word 22 MakeTempName: a new empty file, created with mkstemp (mode 0600)
// in $TMPDIR (or /tmp), whose name starts with the caller's prefix.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/service_entries.h"
#include "sectex/host.h"

namespace sectex::host {
namespace {

constexpr size_t kMaxPrefix = 32;

std::string TempDirectory() {
  const char *dir = std::getenv("TMPDIR");
  if (dir && dir[0] == '/' && access(dir, W_OK | X_OK) == 0) return dir;
  return "/tmp";
}

// Only letters, digits, '-' and '_' of the prefix are kept, so that it
// can neither leave the directory nor hide the file.
std::string SafePrefix(const char *prefix) {
  std::string safe;
  for (; prefix && *prefix && safe.size() < kMaxPrefix; ++prefix) {
    const char c = *prefix;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      safe += c;
    }
  }
  return safe.empty() ? "sx" : safe;
}

}  // namespace

extern "C" {

static int32_t HostMakeTempName(sx_word *, const char *prefix, char *buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  try {
    std::string path = TempDirectory();
    if (path.back() != '/') path += '/';
    path += SafePrefix(prefix) + "XXXXXX";
    if (path.size() >= static_cast<size_t>(size)) return 0;
    const int fd = mkstemp(path.data());
    if (fd < 0) return 0;
    close(fd);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

void InstallTempNameEntry(sx_word *table) {
  table[SX_HOST_MAKE_TEMP_NAME] = reinterpret_cast<sx_word>(HostMakeTempName);
}

}  // namespace sectex::host
