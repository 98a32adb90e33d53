// Words 76 CountChars, 89 ConvertWide, 90 ConvertText, 91 IsLeadByte and
// 93 DetectCharset, on the job's Transcoder.
#include <cstring>
#include <string>

#include "host/charsets.h"
#include "host/host_services.h"
#include "host/service_entries.h"

namespace sectex::host {
namespace {

// 0 and 95 name the host's narrow charset: whatever hostTargetCharset holds.
uint32_t Effective(HostServices &host, uint32_t charset) {
  return charset == SX_CHARSET_NONE || charset == SX_CHARSET_HOST ? host.targetCharset() : charset;
}

// Converts source into hostTargetCharset. A destination without text gets
// the length needed; otherwise the text must fit its length, which then
// becomes the bytes written.
int32_t ConvertInto(HostServices &host, uint32_t from, const SxText *source, SxText *destination,
                    int32_t replacement) {
  if (!source || !destination || (!source->text && source->length != 0)) return 0;
  std::string converted;
  const uint32_t to = Effective(host, host.targetCharset());
  if (from == to) {
    converted.assign(static_cast<const char *>(source->text), source->length);
  } else if (!host.transcoder().Convert(from, to, source->text, source->length,
                                        static_cast<uint32_t>(replacement), converted)) {
    return 0;
  }
  if (!destination->text) {
    destination->length = converted.size();
    return 1;
  }
  if (converted.size() > destination->length) return 0;
  std::memmove(destination->text, converted.data(), converted.size());
  destination->length = converted.size();
  return 1;
}

}  // namespace

extern "C" {

static int32_t HostCountChars(sx_word *services, const void *text, int32_t bytes, uint32_t charset) {
  if (!text || bytes <= 0) return 0;
  try {
    HostServices &host = HostServices::FromTable(services);
    const int64_t count =
        host.transcoder().CountChars(text, static_cast<size_t>(bytes), Effective(host, charset));
    return count < 0 ? bytes : static_cast<int32_t>(count);
  } catch (...) {
    return bytes;
  }
}

// 16-bit text: little-endian, or big-endian when flag is non-zero.
static int32_t HostConvertWide(sx_word *services, SxText *source, SxText *destination, int32_t replacement,
                               int32_t flag) {
  try {
    HostServices &host = HostServices::FromTable(services);
    return ConvertInto(host, flag ? SX_CHARSET_UTF16BE : SX_CHARSET_UTF16LE, source, destination,
                       replacement);
  } catch (...) {
    return 0;
  }
}

static int32_t HostConvertText(sx_word *services, uint32_t sourceCharset, SxText *source, SxText *destination,
                               int32_t replacement) {
  try {
    HostServices &host = HostServices::FromTable(services);
    return ConvertInto(host, Effective(host, sourceCharset), source, destination, replacement);
  } catch (...) {
    return 0;
  }
}

static int32_t HostIsLeadByte(sx_word *services, uint32_t byte, uint32_t charset) {
  if (byte > 0xFF) return 0;
  try {
    HostServices &host = HostServices::FromTable(services);
    return host.transcoder().IsLeadByte(static_cast<uint8_t>(byte), Effective(host, charset)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// The document's charset cannot be told from here; the locale's is the
// best guess for text that names none.
static void HostDetectCharset(sx_word *services, intptr_t) {
  services[SX_HOST_TARGET_CHARSET] = LocaleCharset();
}

}  // extern "C"

void InstallCharsetEntries(sx_word *table) {
  table[SX_HOST_COUNT_CHARS] = reinterpret_cast<sx_word>(HostCountChars);
  table[SX_HOST_CONVERT_WIDE] = reinterpret_cast<sx_word>(HostConvertWide);
  table[SX_HOST_CONVERT_TEXT] = reinterpret_cast<sx_word>(HostConvertText);
  table[SX_HOST_IS_LEAD_BYTE] = reinterpret_cast<sx_word>(HostIsLeadByte);
  table[SX_HOST_DETECT_CHARSET] = reinterpret_cast<sx_word>(HostDetectCharset);
}

}  // namespace sectex::host
