#include "host/text_content.h"

#include <algorithm>
#include <array>
#include <string>

namespace sectex::host {
namespace {

// Formats whose files may begin without a NUL byte in their first bytes.
constexpr std::array<std::string_view, 14> kBinarySignatures = {
    "PK\3\4",        // zip archives
    "PK\5\6",        // an empty zip
    "%PDF-",         // PDF
    "\x89PNG",       // PNG
    "GIF87a",        // GIF
    "GIF89a",        //
    "\xFF\xD8\xFF",  // JPEG
    "\x1F\x8B",      // gzip
    "BZh",           // bzip2
    "\xFD"
    "7zXZ",              // xz
    "7z\xBC\xAF",        // 7-Zip
    "Rar!",              // RAR
    "\xD0\xCF\x11\xE0",  // OLE compound files
    "\x7F"
    "ELF",  // executables
};

bool IsControl(unsigned char c) {
  // Tab, line ends, form feed, the escape of terminal text and the old end of file are text.
  return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A && c != 0x1B;
}

}  // namespace

bool StartsLikeText(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF") || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
    return true;  // UTF-16 has NUL bytes; its byte order mark says it is text
  for (const std::string_view signature : kBinarySignatures) {
    if (head.starts_with(signature)) return false;
  }
  if (head.find('\0') != std::string_view::npos) return false;
  const auto controls = std::count_if(head.begin(), head.end(), [](char c) { return IsControl(c); });
  return static_cast<size_t>(controls) * 32 <= head.size();  // at most one in 32
}

bool LooksLikeText(const InputStream &document) {
  std::string head(kTextSniffBytes, '\0');
  const int64_t got = document.ReadAt(0, head.data(), head.size());
  if (got < 0) return false;
  head.resize(static_cast<size_t>(got));
  return StartsLikeText(head);
}

}  // namespace sectex::host
