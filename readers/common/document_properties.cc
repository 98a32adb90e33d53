// Keeping and handing out the document information.
#include "readers/common/document_properties.h"

#include <cstring>

#include "readers/common/limits.h"
#include "readers/common/token_queue.h"

namespace kit {

void AppendProperty(DocumentProperties &properties, const char *name, std::string_view text) {
  std::string &value = properties[name];
  // The limit covers all pieces together: with 2040 bytes kept, at most 8 more are taken, and a
  // full value ignores further text.
  if (value.size() < kMaxNameBytes) value.append(Utf8Prefix(text, kMaxNameBytes - value.size()));
}

void CopyProperty(const DocumentProperties &properties, SxProperty &request) {
  // Set to failure first, so that each early return reports it.
  request.result = 1;
  if (!request.name || !request.value || request.size <= 0) return;
  const auto found = properties.find(std::string_view(request.name));
  if (found == properties.end()) return;
  // One byte stays back for the terminator: a size of 10 takes at most 9 bytes of text. The check
  // for size <= 0 above keeps this subtraction from wrapping.
  const std::string_view kept = Utf8Prefix(found->second, static_cast<size_t>(request.size) - 1);
  std::memcpy(request.value, kept.data(), kept.size());
  request.value[kept.size()] = '\0';
  request.result = 0;
}

}  // namespace kit
