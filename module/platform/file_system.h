#ifndef SECTEX_MODULE_FILE_SYSTEM_H
#define SECTEX_MODULE_FILE_SYSTEM_H

namespace sectex {
// Makes the file writable, then removes it; errors are ignored.
void RemoveFileForced(const char *path);
bool FileExists(const char *path);
inline constexpr char kPathSeparator = '/';
}  // namespace sectex

#endif
