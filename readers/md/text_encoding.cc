#include "readers/md/text_encoding.h"

namespace md {

std::string TextAsUtf8(std::string bytes, const std::string &) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return bytes;
}

}  // namespace md
