// Whether a document's first bytes read as plain text: the fallback format
// for content that no other reader claims.
#ifndef SECTEX_HOST_TEXT_CONTENT_H
#define SECTEX_HOST_TEXT_CONTENT_H

#include <string_view>

#include "host/file_streams.h"

namespace sectex::host {

// How much of a document the check looks at.
inline constexpr size_t kTextSniffBytes = 8 * 1024;

// True for text: a byte order mark, or no NUL byte, no signature of a
// binary format (archives, PDF, images, executables) and few control
// characters. An empty document is text.
bool StartsLikeText(std::string_view head);
bool LooksLikeText(const InputStream &document);

}  // namespace sectex::host

#endif
