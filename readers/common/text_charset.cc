/*
 * Finds out which charset a text is in and converts it to UTF-8 piece by piece. A charset name can
 * come from a byte order mark, from a label looked up in the web's table, or from uchardet's guess
 * on a sample; Utf8Converter then takes that name. UTF-8 input is checked and copied by the code
 * here, and other charsets go through iconv. Both paths put U+FFFD in place of bytes they cannot
 * decode, and both keep a character cut by the end of a piece in pending_ until the next Convert.
 * The final call must pass last, or such a tail is never written.
 */
#include "readers/common/text_charset.h"

#include <iconv.h>
#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <unordered_map>

#include "readers/common/reader_error.h"

namespace kit {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// kCut differs from kInvalid in that the bytes so far are well formed and merely stop too early:
// more input could still complete the character.
enum class SequenceKind { kValid, kInvalid, kCut };

struct Sequence {
  SequenceKind kind;
  size_t length;  // valid: the character's bytes; invalid: the bytes one U+FFFD stands for
};

// The UTF-8 sequence at the start of bytes (not empty). An ill-formed one is
// measured as its longest well-formed prefix, at least one byte, so each
// such prefix becomes one U+FFFD as the web's decoder does.
Sequence ReadSequence(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {SequenceKind::kValid, 1};
  size_t needed = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // Lone continuation bytes (80 to BF), C0 and C1, which could only begin overlong forms, and F5
    // upwards never start a character.
    return {SequenceKind::kInvalid, 1};
  }
  // For E2 82 41 the loop accepts 82 and refuses 41 at i = 2, so the invalid length is 2 and 41 is
  // read again as the letter A. For E2 82 at the end of the input it answers kCut with length 2.
  for (size_t i = 1; i <= needed; ++i) {
    if (i >= bytes.size()) return {SequenceKind::kCut, i};
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (next < low || next > high) return {SequenceKind::kInvalid, i};
    // The narrowed range applies to the second byte alone; later bytes may be anything from 80 to
    // BF.
    low = 0x80;
    high = 0xBF;
  }
  return {SequenceKind::kValid, needed + 1};
}

size_t AsciiRun(std::string_view bytes, size_t from) {
  size_t end = from;
  while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
  return end - from;
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\f\r";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string Lowercase(std::string_view text) {
  // Changes ASCII letters only, so the result does not depend on the locale and other bytes stay
  // as they are.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

std::string Uppercase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper;
}

struct CharsetLabels {
  const char *charset;
  std::initializer_list<const char *> labels;
};

// The web's charset labels, grouped by the iconv charset that decodes them.
// The "replacement" labels and x-user-defined have no iconv charset and stay
// unknown.
const std::unordered_map<std::string, std::string> &LabelTable() {
  // Built on the first call, which the language makes safe across threads, and never deleted, so
  // the returned reference stays valid until the process ends. The keys are lowercase; a lookup
  // has to lower its label first.
  static const auto *table = [] {
    const CharsetLabels groups[] = {
        {"UTF-8",
         {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2",
         {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987",
          "l2", "latin2"}},
        {"ISO-8859-3",
         {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988",
          "l3", "latin3"}},
        {"ISO-8859-4",
         {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988",
          "l4", "latin4"}},
        {"ISO-8859-5",
         {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
          "iso_8859-5:1988"}},
        {"ISO-8859-6",
         {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
          "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6",
          "iso_8859-6:1987"}},
        {"ISO-8859-7",
         {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
          "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8",
         {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
          "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i", "iso-8859-8-i",
          "logical"}},
        {"ISO-8859-10",
         {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", {"iso-8859-16"}},
        {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-U", {"koi8-ru", "koi8-u"}},
        {"MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"CP874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"WINDOWS-1250", {"cp1250", "windows-1250", "x-cp1250"}},
        {"WINDOWS-1251", {"cp1251", "windows-1251", "x-cp1251"}},
        {"WINDOWS-1252",
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
          "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii",
          "windows-1252", "x-cp1252"}},
        {"WINDOWS-1253", {"cp1253", "windows-1253", "x-cp1253"}},
        {"WINDOWS-1254",
         {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
          "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {"WINDOWS-1255", {"cp1255", "windows-1255", "x-cp1255"}},
        {"WINDOWS-1256", {"cp1256", "windows-1256", "x-cp1256"}},
        {"WINDOWS-1257", {"cp1257", "windows-1257", "x-cp1257"}},
        {"WINDOWS-1258", {"cp1258", "windows-1258", "x-cp1258"}},
        {"MAC-CYRILLIC", {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GB18030",
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
          "x-gbk", "gb18030"}},
        {"BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
        {"CP932",
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {"CP949",
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
          "ksc5601", "ksc_5601", "windows-949"}},
        {"UTF-16BE", {"unicodefffe", "utf-16be"}},
        {"UTF-16LE",
         {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
    };
    auto *built = new std::unordered_map<std::string, std::string>;
    for (const CharsetLabels &group : groups) {
      for (const char *label : group.labels) built->emplace(label, group.charset);
    }
    return built;
  }();
  return *table;
}

bool CharsetOpens(const std::string &charset) {
  // iconv has no query for a single name, so opening a converter is the test; the handle is closed
  // again at once.
  iconv_t probe = iconv_open("UTF-8", charset.c_str());
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  return true;
}

// The bytes one unit of the charset takes: a byte iconv refuses is skipped
// by a whole unit so that wide charsets stay aligned.
size_t UnitSize(std::string_view charset) {
  // Matching by prefix covers the forms with a byte order too, such as UTF-16LE and UTF-16BE.
  // Multi-byte charsets such as EUC-JP count as 1, because their characters have no fixed width to
  // stay aligned to.
  const std::string upper = Uppercase(charset);
  if (upper.starts_with("UTF-16") || upper.starts_with("UCS-2")) return 2;
  if (upper.starts_with("UTF-32") || upper.starts_with("UCS-4")) return 4;
  return 1;
}

}  // namespace

std::optional<ByteOrderMark> FindByteOrderMark(std::string_view head) {
  // The number beside each charset is the mark's own length in bytes. A head shorter than a mark
  // simply does not match it.
  if (head.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{"UTF-8", 3};
  if (head.starts_with("\xFF\xFE")) return ByteOrderMark{"UTF-16LE", 2};
  if (head.starts_with("\xFE\xFF")) return ByteOrderMark{"UTF-16BE", 2};
  return std::nullopt;
}

bool IsUtf8(std::string_view bytes, bool cutTailAllowed) {
  size_t at = 0;
  while (at < bytes.size()) {
    at += AsciiRun(bytes, at);
    if (at == bytes.size()) break;
    const Sequence sequence = ReadSequence(bytes.substr(at));
    // ReadSequence answers kCut only where the bytes run out, so nothing is left to check. A
    // caller that holds just the start of a text allows the cut tail, since its sample may end
    // inside a character; for a whole text it is an error. Empty input counts as UTF-8.
    if (sequence.kind == SequenceKind::kCut) return cutTailAllowed;
    if (sequence.kind == SequenceKind::kInvalid) return false;
    at += sequence.length;
  }
  return true;
}

std::string DetectCharset(std::string_view sample) {
  std::unique_ptr<std::remove_pointer_t<uchardet_t>, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                                          &uchardet_delete);
  if (!detector) throw std::bad_alloc();
  if (uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0) throw std::bad_alloc();
  // uchardet settles its answer here, so this has to come before the charset is asked for. The
  // name is then copied into a string because the detector owns the original.
  uchardet_data_end(detector.get());
  const std::string found = uchardet_get_charset(detector.get());
  if (found.empty()) return {};
  // Handled before the label table, which would turn "ascii" into WINDOWS-1252. ASCII bytes read
  // the same in UTF-8, and a UTF-8 character that comes after the sample still decodes.
  if (Lowercase(found) == "ascii") return "UTF-8";
  std::string charset = NormalizeCharsetName(found);
  // A name that is no web label, such as UTF-32LE, is still used if iconv can open it. Otherwise
  // the result stays empty, the same answer as for no detection.
  if (charset.empty() && CharsetOpens(Uppercase(found))) charset = Uppercase(found);
  return charset;
}

std::string NormalizeCharsetName(std::string_view label) {
  const auto &table = LabelTable();
  // " Latin1 " is trimmed and lowered to "latin1" and gives WINDOWS-1252. An unknown label gives
  // an empty string, which Utf8Converter refuses with SX_RERR_CHARSET.
  const auto found = table.find(Lowercase(TrimBlanks(label)));
  return found == table.end() ? std::string() : found->second;
}

Utf8Converter::Utf8Converter(const std::string &charset) {
  const std::string upper = Uppercase(charset);
  // No iconv handle is opened for UTF-8, and Convert takes the missing handle as the sign to use
  // ConvertUtf8.
  if (upper == "UTF-8" || upper == "UTF8") return;
  if (charset.empty()) throw ReaderError(SX_RERR_CHARSET);  // iconv would take the locale's charset
  iconv_t handle = iconv_open("UTF-8", charset.c_str());
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    if (errno == ENOMEM) throw std::bad_alloc();
    throw ReaderError(SX_RERR_CHARSET);
  }
  // Stored only once the open has succeeded: a constructor that throws runs no destructor, so
  // there must be no handle to close before this point.
  iconv_ = handle;
  unitSize_ = UnitSize(charset);
}

Utf8Converter::~Utf8Converter() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void Utf8Converter::Convert(std::string_view piece, bool last, std::string &out) {
  std::string joined;
  // The tail kept by the previous call goes in front of the new piece: E2 82 followed by a piece
  // starting with AC becomes E2 82 AC, the euro sign. joined is declared outside this block
  // because piece views it during the conversion. pending_ is cleared since a moved-from string
  // has no specified content, and the conversion may fill it again.
  if (!pending_.empty()) {
    joined = std::move(pending_);
    pending_.clear();
    joined.append(piece);
    piece = joined;
  }
  if (iconv_) {
    ConvertIconv(piece, last, out);
  } else {
    ConvertUtf8(piece, last, out);
  }
}

void Utf8Converter::ConvertUtf8(std::string_view piece, bool last, std::string &out) {
  size_t at = 0;
  while (at < piece.size()) {
    const size_t ascii = AsciiRun(piece, at);
    out.append(piece.substr(at, ascii));
    at += ascii;
    if (at == piece.size()) break;
    const Sequence sequence = ReadSequence(piece.substr(at));
    // With last set, a cut sequence falls through to the replacement below; its length reaches the
    // end of piece, so it yields one U+FFFD and the loop ends.
    if (sequence.kind == SequenceKind::kCut && !last) {
      pending_.assign(piece.substr(at));
      return;
    }
    if (sequence.kind == SequenceKind::kValid) {
      out.append(piece.substr(at, sequence.length));
    } else {
      out.append(kReplacement);
    }
    at += sequence.length;
  }
}

void Utf8Converter::ConvertIconv(std::string_view piece, bool last, std::string &out) {
  auto *handle = static_cast<iconv_t>(iconv_);
  std::array<char, 16384> buffer;
  char *in = const_cast<char *>(piece.data());  // iconv's signature; it does not write the input
  size_t inLeft = piece.size();
  while (inLeft > 0) {
    char *outAt = buffer.data();
    size_t outLeft = buffer.size();
    const size_t result = iconv(handle, &in, &inLeft, &outAt, &outLeft);
    // Appended before the result is looked at, because iconv may have converted good characters
    // ahead of the one it stopped at.
    out.append(buffer.data(), outAt - buffer.data());
    if (result != static_cast<size_t>(-1)) break;
    // Only the output buffer was full. iconv has already moved in and inLeft past what it
    // converted, so the next turn goes on from there with an empty buffer.
    if (errno == E2BIG) continue;
    // The input ends inside a character, for example after the CP932 lead byte 82. The rest waits
    // in pending_ for the next piece.
    if (errno == EINVAL && !last) {
      pending_.assign(in, inLeft);
      return;
    }
    // A byte the charset does not have, or a character cut by the end.
    out.append(kReplacement);
    // A cut character at the very end is dropped whole, giving one U+FFFD. A refused one is passed
    // by a unit: in UTF-16LE, 00 DC 41 00 starts with a lone surrogate, and skipping 2 bytes
    // leaves 41 00, the letter A, where skipping 1 would misread all that follows.
    const size_t skip = std::min(inLeft, errno == EINVAL ? inLeft : unitSize_);
    in += skip;
    inLeft -= skip;
  }
  // Between pieces the handle must keep its shift state, as ISO-2022-JP text may switch character
  // sets in one piece and rely on it in the next. The call below resets that state, so it is made
  // only at the end.
  if (!last) return;
  char *outAt = buffer.data();
  size_t outLeft = buffer.size();
  iconv(handle, nullptr, nullptr, &outAt, &outLeft);  // a stateful charset's closing shift
  out.append(buffer.data(), outAt - buffer.data());
}

}  // namespace kit
