// The document information an XMP packet (the catalogue's /Metadata
// stream) holds: Dublin Core's title, creators and language, and the
// creation and modification dates.
#ifndef SECTEX_PDF_XMP_METADATA_H
#define SECTEX_PDF_XMP_METADATA_H

#include <string>
#include <string_view>

namespace pdf {

struct XmpFields {
  std::string title;     // the "x-default" alternative, else the first
  std::string author;    // the creators in their order, joined by "; "
  std::string created;   // ISO 8601, as the packet writes it
  std::string modified;  // ISO 8601
  std::string language;  // the first language
};

// Parses the packet with the kit's XML parser (document types and entities
// refused). Throws kit::ReaderError on XML that is not well-formed.
XmpFields ParseXmp(std::string_view packet);

}  // namespace pdf

#endif
