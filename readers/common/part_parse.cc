// Parsing a whole part.
#include "readers/common/part_parse.h"

namespace kit {

void ParseWhole(ByteCursor &cursor, XmlParser &parser) {
  constexpr size_t kSlice = 64 * 1024;
  for (;;) {
    const std::string_view bytes = cursor.Next(kSlice);
    // An empty slice means the cursor is at its end, and it is fed as the final piece. Besides an
    // exception, only kStopped leaves the loop, so the last Feed has to end in it too.
    XmlParser::Status status = parser.Feed(bytes, bytes.empty());
    while (status == XmlParser::Status::kPaused) status = parser.Resume();
    if (status == XmlParser::Status::kStopped) return;
  }
}

bool ParsePart(const Package &package, std::string_view name, XmlHandler &handler) {
  const auto index = package.Find(name);
  if (!index) return false;
  PartCursor cursor(package, *index);
  XmlParser parser(handler);
  ParseWhole(cursor, parser);
  return true;
}

}  // namespace kit
