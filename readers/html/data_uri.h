// Pictures held in the page itself as data: addresses.
#ifndef SECTEX_HTML_DATA_URI_H
#define SECTEX_HTML_DATA_URI_H

#include <optional>
#include <string>
#include <string_view>

namespace html {

struct DataImage {
  std::string bytes;
  std::string extension;  // ".png", ".jpg", ".gif", ".svg", ".webp" or ""
};

// The bytes of a data: address of an image (base64 or percent-encoded);
// none for any other address, another media type or a malformed one.
std::optional<DataImage> DecodeDataUri(std::string_view uri);

}  // namespace html

#endif
