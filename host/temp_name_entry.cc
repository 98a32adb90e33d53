// Word 22 MakeTempName: a new empty file for the module's spool in $TMPDIR
// (or /tmp), mode 0600. Where the file system allows it the file never has
// a name: it is made with O_TMPFILE and handed over as /proc/self/fd/N, so
// that no crash or SIGKILL at any moment leaves it behind. The host holds
// that descriptor until the job has begun (the module opens its own by
// then). Elsewhere it is made with mkstemp under the caller's prefix, and
// the module removes the name once it has opened the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_services.h"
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

bool CopyName(const std::string &name, char *buffer, int32_t size) {
  if (name.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

// An unnamed file in dir, its descriptor kept by services; false when the
// file system has no O_TMPFILE, /proc is not there, or the buffer is short.
bool MakeUnnamedFile(HostServices &services, const std::string &dir, char *buffer, int32_t size) {
  // O_EXCL: the file can never be linked into a folder.
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  if (access(name.c_str(), R_OK | W_OK) != 0 || !CopyName(name, buffer, size)) {
    close(fd);
    return false;
  }
  try {
    services.KeepUnnamedFile(fd);
  } catch (...) {
    close(fd);
    throw;
  }
  return true;
}

}  // namespace

bool MakeNamedTempFile(const char *prefix, char *buffer, int32_t size) {
  std::string path = TempDirectory();
  if (path.back() != '/') path += '/';
  path += SafePrefix(prefix) + "XXXXXX";
  if (path.size() >= static_cast<size_t>(size)) return false;
  const int fd = mkstemp(path.data());
  if (fd < 0) return false;
  close(fd);
  return CopyName(path, buffer, size);
}

extern "C" {

static int32_t HostMakeTempName(sx_word *table, const char *prefix, char *buffer, int32_t size) {
  if (!table || !buffer || size <= 0) return 0;
  try {
    if (MakeUnnamedFile(HostServices::FromTable(table), TempDirectory(), buffer, size)) return 1;
    return MakeNamedTempFile(prefix, buffer, size) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

void InstallTempNameEntry(sx_word *table) {
  table[SX_HOST_MAKE_TEMP_NAME] = reinterpret_cast<sx_word>(HostMakeTempName);
}

}  // namespace sectex::host
