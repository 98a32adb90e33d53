// Whether a zip archive's central directory names an entry, read straight
// from the directory's records. Opening the archive with libzip converts
// the time of every entry with mktime, which takes a lock that all threads
// share: with many documents converting at once that lock, not the work,
// sets the pace. Format detection only needs the names.
#ifndef SECTEX_HOST_ZIP_DIRECTORY_H
#define SECTEX_HOST_ZIP_DIRECTORY_H

#include <optional>
#include <string_view>

#include "host/file_streams.h"

namespace sectex::host {

// true or false when the directory answers; nothing when this reading
// cannot tell (no end record, a ZIP64 archive, a directory out of bounds),
// so that the caller asks libzip.
std::optional<bool> CentralDirectoryNames(const InputStream &archive, std::string_view name);

}  // namespace sectex::host

#endif
