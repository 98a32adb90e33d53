/*
 * Turns a number, a user's spelling or the process locale into an entry of one constant charset
 * table. Lookups scan that table from the top and the first match wins, so the order of entries
 * decides between charsets that share a name. A spelling is tried as a number first, then against
 * the aliases, then against the table's labels and iconv names. The locale lookup has its own pass
 * over the iconv names and falls back on the spelling lookup, then on UTF-8. Nothing here changes
 * after start-up, so lookups need no lock.
 */
#include "host/charsets.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "sectex/base.h"

namespace sectex::host {
namespace {

// Legacy sets are numbered by their common code page numbers, which lie
// clear of the numbers that the plug-in headers fix (0, 51 to 54, 65, 95).
const std::vector<Charset> kCharsets = {
    {SX_CHARSET_UTF16LE, "UTF-16LE", "UTF-16LE", CharsetKind::kUnicode},
    {SX_CHARSET_UTF16BE, "UTF-16BE", "UTF-16BE", CharsetKind::kUnicode},
    {SX_CHARSET_UTF16LE_OUT, "UTF-16LE", "UTF-16LE", CharsetKind::kUnicode},
    {SX_CHARSET_UTF16BE_OUT, "UTF-16BE", "UTF-16BE", CharsetKind::kUnicode},
    {SX_CHARSET_UTF8, "UTF-8", "UTF-8", CharsetKind::kUnicode},
    {437, "CP437", "IBM437", CharsetKind::kSingleByte},
    {850, "CP850", "IBM850", CharsetKind::kSingleByte},
    {852, "CP852", "IBM852", CharsetKind::kSingleByte},
    {866, "CP866", "IBM866", CharsetKind::kSingleByte},
    {874, "CP874", "windows-874", CharsetKind::kSingleByte},
    {932, "CP932", "Shift_JIS", CharsetKind::kDoubleByte},
    {936, "CP936", "GBK", CharsetKind::kDoubleByte},
    {949, "CP949", "EUC-KR", CharsetKind::kDoubleByte},
    {950, "CP950", "Big5", CharsetKind::kDoubleByte},
    {1250, "CP1250", "windows-1250", CharsetKind::kSingleByte},
    {1251, "CP1251", "windows-1251", CharsetKind::kSingleByte},
    {1252, "CP1252", "windows-1252", CharsetKind::kSingleByte},
    {1253, "CP1253", "windows-1253", CharsetKind::kSingleByte},
    {1254, "CP1254", "windows-1254", CharsetKind::kSingleByte},
    {1255, "CP1255", "windows-1255", CharsetKind::kSingleByte},
    {1256, "CP1256", "windows-1256", CharsetKind::kSingleByte},
    {1257, "CP1257", "windows-1257", CharsetKind::kSingleByte},
    {1258, "CP1258", "windows-1258", CharsetKind::kSingleByte},
    {10000, "MACINTOSH", "macintosh", CharsetKind::kSingleByte},
    {20866, "KOI8-R", "KOI8-R", CharsetKind::kSingleByte},
    {21866, "KOI8-U", "KOI8-U", CharsetKind::kSingleByte},
    {28591, "ISO-8859-1", "ISO-8859-1", CharsetKind::kSingleByte},
    {28592, "ISO-8859-2", "ISO-8859-2", CharsetKind::kSingleByte},
    {28593, "ISO-8859-3", "ISO-8859-3", CharsetKind::kSingleByte},
    {28594, "ISO-8859-4", "ISO-8859-4", CharsetKind::kSingleByte},
    {28595, "ISO-8859-5", "ISO-8859-5", CharsetKind::kSingleByte},
    {28596, "ISO-8859-6", "ISO-8859-6", CharsetKind::kSingleByte},
    {28597, "ISO-8859-7", "ISO-8859-7", CharsetKind::kSingleByte},
    {28598, "ISO-8859-8", "ISO-8859-8", CharsetKind::kSingleByte},
    {28599, "ISO-8859-9", "ISO-8859-9", CharsetKind::kSingleByte},
    {28603, "ISO-8859-13", "ISO-8859-13", CharsetKind::kSingleByte},
    {28605, "ISO-8859-15", "ISO-8859-15", CharsetKind::kSingleByte},
    {51932, "EUC-JP", "EUC-JP", CharsetKind::kDoubleByte},
    {51949, "EUC-KR", "EUC-KR", CharsetKind::kDoubleByte},
    {54936, "GB18030", "GB18030", CharsetKind::kDoubleByte},
};

// An extra spelling for a charset number. The name must be in lower case: the user's text is
// folded before the comparison, the alias is not.
struct Alias {
  const char *name;
  uint32_t number;
};

// Aliases are tried before the table, so an entry here overrides a label or iconv name spelled the
// same. "utf-16le" thus gives the output form, although the table lists SX_CHARSET_UTF16LE first
// under that name.
const Alias kAliases[] = {
    {"utf8", SX_CHARSET_UTF8},
    {"utf16le", SX_CHARSET_UTF16LE_OUT},
    {"utf16be", SX_CHARSET_UTF16BE_OUT},
    {"utf-16le", SX_CHARSET_UTF16LE_OUT},
    {"utf-16be", SX_CHARSET_UTF16BE_OUT},
    {"latin1", 28591},
    {"latin-1", 28591},
    {"iso8859-1", 28591},
    {"latin9", 28605},
    {"ascii", 28591},
    {"sjis", 932},
    {"shift-jis", 932},
    {"gb2312", 936},
    {"cp949", 949},
    {"uhc", 949},
    {"mac", 10000},
};

std::string Folded(std::string_view text) {
  std::string folded(text);
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char can hold for bytes above 127.
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

}  // namespace

const std::vector<Charset> &AllCharsets() { return kCharsets; }

// The pointer leads into the constant table, so the caller must not free it.
const Charset *FindCharset(uint32_t number) {
  for (const Charset &charset : kCharsets) {
    if (charset.number == number) return &charset;
  }
  return nullptr;
}

std::optional<uint32_t> CharsetByName(std::string_view name) {
  uint32_t number = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  // Text counts as a number only if digits fill it to the end. "1252" gives 1252, "99999" is
  // refused at once because no entry has that number, and "1252x" goes on to the names. Empty text
  // and a number too big for 32 bits also go on, and match nothing there.
  if (error == std::errc() && end == name.data() + name.size()) {
    if (FindCharset(number)) return number;
    return std::nullopt;
  }
  const std::string folded = Folded(name);
  for (const Alias &alias : kAliases) {
    if (folded == alias.name) return alias.number;
  }
  // Labels and iconv names; the output forms of UTF-16 come first for a
  // name, since a user names a target charset.
  for (uint32_t preferred : {SX_CHARSET_UTF16LE_OUT, SX_CHARSET_UTF16BE_OUT}) {
    const Charset *charset = FindCharset(preferred);
    if (folded == Folded(charset->label)) return preferred;
  }
  for (const Charset &charset : kCharsets) {
    // "euc-kr" gives 949, whose label matches, because that entry stands before 51949.
    if (folded == Folded(charset.label) || folded == Folded(charset.iconvName)) return charset.number;
  }
  return std::nullopt;
}

// nl_langinfo reports the locale in force, which is the C locale until the program calls
// setlocale.
uint32_t LocaleCharset() {
  const char *codeset = nl_langinfo(CODESET);
  if (codeset) {
    const std::string folded = Folded(codeset);
    if (folded == "ansi_x3.4-1968") return SX_CHARSET_UTF8;  // the C locale: ASCII is valid UTF-8
    for (const Charset &charset : kCharsets) {
      // Iconv names are compared before labels here, so a locale codeset of "EUC-KR" gives 51949,
      // where CharsetByName would give 949. The Unicode entries are left to CharsetByName, which
      // prefers the output forms of UTF-16.
      if (charset.kind != CharsetKind::kUnicode && folded == Folded(charset.iconvName)) return charset.number;
    }
    if (auto number = CharsetByName(codeset)) return *number;
  }
  return SX_CHARSET_UTF8;
}

}  // namespace sectex::host
