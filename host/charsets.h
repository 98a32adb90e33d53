// The host's charset numbers: what each stands for, its iconv name and the
// name written into output files.
#ifndef SECTEX_HOST_CHARSETS_H
#define SECTEX_HOST_CHARSETS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sectex::host {

enum class CharsetKind {
  kUnicode,     // UTF-8 and the UTF-16 forms
  kSingleByte,  // one byte per character
  kDoubleByte   // one or two bytes per character (lead bytes)
};

struct Charset {
  uint32_t number;
  const char *iconvName;  // as iconv_open spells it
  const char *label;      // the name for <meta charset> and XML declarations
  CharsetKind kind;
};

// Every charset the host knows, in number order.
const std::vector<Charset> &AllCharsets();

// The charset of a number, or null. 0 (none) and 95 (host narrow) have none:
// they stand for whatever hostTargetCharset holds.
const Charset *FindCharset(uint32_t number);

// A charset named by the user: its label, its iconv name or a common alias
// ("utf8", "latin1", "cp1252", "sjis"), in any letter case, or its number.
std::optional<uint32_t> CharsetByName(std::string_view name);

// The charset of the process locale (nl_langinfo), UTF-8 when unknown.
uint32_t LocaleCharset();

}  // namespace sectex::host

#endif
