/*
 * Removes a file after adding the owner's write bit where it is missing, and tests whether a path
 * exists.
 */
#include "module/platform/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace sectex {

void RemoveFileForced(const char *path) {
  if (!path) return;
  struct stat status;
  if (stat(path, &status) == 0 && !(status.st_mode & S_IWUSR)) chmod(path, status.st_mode | S_IWUSR);
  std::remove(path);
}

bool FileExists(const char *path) { return path && access(path, F_OK) == 0; }

}  // namespace sectex
