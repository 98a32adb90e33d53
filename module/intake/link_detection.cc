// Automatic hyperlinks: web and file addresses written as plain text in a
// chunk's text runs are wrapped in a Link start and a Link end, splitting the
// run where needed. The address text goes to the job's detected-link list;
// entry k belongs to the Link start with id -(k + 1). Runs inside a link of
// the document, runs holding "@" and the chunk's last token are left alone.
#include "module/intake/link_detection.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "module/interface/host_access.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int64_t kRunHeader = TEXT_RUN_TEXT;
constexpr int64_t kMostGrowth = TEXT_RUN_TEXT + LINK_START_LENGTH + TEXT_RUN_TEXT + LINK_END_LENGTH;  // 46
constexpr uint32_t kMaxRunText = 10240;
constexpr int64_t kMaxAddress = 4096;
constexpr int32_t kListStep = 5;

// The web prefixes in the order they are tried; "FILE:/" comes last and
// counts only when no blank follows it.
constexpr const char *kWebPrefixes[] = {"HTTP://", "HTTPS://", "WWW."};
constexpr const char kFilePrefix[] = "FILE:/";

// Where the upper-cased text of a run is. After an address is linked, the
// rest of the run is examined in turn; its upper-cased text is a suffix of
// the copy already made, so the run is copied only once for the search.
struct UpperText {
  int64_t runOffset = -1;  // the run whose text this is; -1 for none
  const char *text = nullptr;
};

// The buffers are fixed and left uninitialised: every byte read is written first.
struct LinkScan {
  ExportJob *job = nullptr;
  uint8_t *chunk = nullptr;
  int64_t length = 0;
  UpperText cached;
  char upper[kMaxRunText + 1];
  char address[kMaxAddress];
};

void PutRunHeader(uint8_t *at, uint32_t count) {
  at[0] = TOKEN_TEXT_RUN;
  sx_put_u32(at + 1, count + TEXT_RUN_TEXT);
  sx_put_u32(at + TEXT_RUN_COUNT, count);
}

void PutLinkStart(uint8_t *at, int32_t id) {
  std::memset(at, 0, LINK_START_LENGTH);
  at[0] = TOKEN_LINK;
  sx_put_u32(at + 1, LINK_START_LENGTH);
  at[LINK_SUBTYPE] = LINK_START;
  sx_put_u32(at + LINK_ID, static_cast<uint32_t>(id));
}

void PutLinkEnd(uint8_t *at) {
  at[0] = TOKEN_LINK;
  sx_put_u32(at + 1, LINK_END_LENGTH);
  at[LINK_SUBTYPE] = LINK_END;
}

// The start of the first address in the upper-cased text, or null.
const char *FindAddress(const char *upper) {
  for (const char *prefix : kWebPrefixes)
    if (const char *hit = std::strstr(upper, prefix)) return hit;
  const char *hit = std::strstr(upper, kFilePrefix);
  if (hit && hit[sizeof kFilePrefix - 1] == ' ') return nullptr;
  return hit;
}

// Bytes of the address from off: up to the first blank or parenthesis, a
// lead byte of a double-byte character taken with the byte after it.
int64_t AddressLength(const ExportJob *job, const char *upper, int64_t off, int64_t n) {
  const uint32_t charset = job->format.textCharset;
  auto isLeadByte = HostEntry<SxIsLeadByteFn>(job, SX_HOST_IS_LEAD_BYTE);
  int64_t end = off;
  while (end < n) {
    const auto byte = static_cast<uint8_t>(upper[end]);
    if (charset != 0 && isLeadByte && isLeadByte(Services(job), byte, charset)) {
      end += 2;
      continue;
    }
    if (byte == ' ' || byte == '(' || byte == ')') break;
    ++end;
  }
  return (end > n ? n : end) - off;
}

// Whether the address may end with its last byte: a letter or digit of the
// process locale (the whole last character in a multibyte locale), or "/".
bool EndsAddress(const char *text, int64_t length) {
  const auto last = static_cast<unsigned char>(text[length - 1]);
  if (last == '/') return true;
  if (MB_CUR_MAX > 1) {
    const int64_t earliest = length > static_cast<int64_t>(MB_CUR_MAX) ? length - MB_CUR_MAX : 0;
    for (int64_t start = length - 1; start >= earliest; --start) {
      std::mbstate_t state{};
      wchar_t character = 0;
      const size_t used = std::mbrtowc(&character, text + start, static_cast<size_t>(length - start), &state);
      if (used == static_cast<size_t>(length - start))
        return std::iswalnum(static_cast<wint_t>(character)) != 0;
    }
  }
  return std::isalnum(last) != 0;
}

// Trailing punctuation stays in the document, after the link.
int64_t TrimAddress(const char *text, int64_t length) {
  while (length > 1 && !EndsAddress(text, length)) --length;
  return length;
}

// Splits the run at o around the address [off, off + len) of its n text
// bytes: text before it (if any), Link start, the address, Link end, text
// after it (if any). One move of the rest of the chunk makes the room.
// Answers the offset of the token after the Link end.
int64_t InsertLink(LinkScan &scan, int64_t o, int64_t n, int64_t off, int64_t len, int32_t id) {
  uint8_t *chunk = scan.chunk;
  const int64_t rest = n - off - len;
  const int64_t before = off > 0 ? kRunHeader + off : 0;
  const int64_t growth =
      (off > 0 ? kRunHeader : 0) + LINK_START_LENGTH + LINK_END_LENGTH + (rest > 0 ? kRunHeader : 0);
  const int64_t oldAddress = o + kRunHeader + off;
  const int64_t oldRest = oldAddress + len;
  std::memmove(chunk + oldRest + growth, chunk + oldRest, static_cast<size_t>(scan.length - oldRest));
  const int64_t linkStart = o + before;
  const int64_t newAddress = linkStart + LINK_START_LENGTH + kRunHeader;
  std::memmove(chunk + newAddress, chunk + oldAddress, static_cast<size_t>(len));
  if (off > 0) PutRunHeader(chunk + o, static_cast<uint32_t>(off));
  PutLinkStart(chunk + linkStart, id);
  PutRunHeader(chunk + linkStart + LINK_START_LENGTH, static_cast<uint32_t>(len));
  const int64_t linkEnd = newAddress + len;
  PutLinkEnd(chunk + linkEnd);
  if (rest > 0) PutRunHeader(chunk + linkEnd + LINK_END_LENGTH, static_cast<uint32_t>(rest));
  scan.length += growth;
  return linkEnd + LINK_END_LENGTH;
}

// Examines the run at o whose token ends at next; answers where the walk
// goes on: the run holding the rest of the text after a linked address, or
// next.
int64_t DetectLinkInRun(LinkScan &scan, int64_t o, int64_t next) {
  ExportJob *job = scan.job;
  const uint8_t *run = scan.chunk + o;
  if (next - o < kRunHeader) return next;
  const int64_t n = sx_get_u32(run + TEXT_RUN_COUNT);
  if (scan.length + kMostGrowth > TOKEN_PAGE_SIZE || n > kMaxRunText) return next;
  // Only a run whose text fills its token exactly can be split.
  if (kRunHeader + n != next - o) return next;

  const char *upper = scan.cached.runOffset == o ? scan.cached.text : nullptr;
  scan.cached.runOffset = -1;
  if (!upper) {
    std::memcpy(scan.upper, run + kRunHeader, static_cast<size_t>(n));
    scan.upper[n] = '\0';
    HostEntry<SxUpperCaseFn>(job, SX_HOST_UPPER_CASE)(Services(job), scan.upper);
    upper = scan.upper;
  }
  const char *hit = FindAddress(upper);
  if (!hit || std::memchr(upper, '@', static_cast<size_t>(n))) return next;

  // A list that cannot grow keeps its entries; only this address is lost.
  if (job->detectedLinkCount >= job->detectedLinkCapacity &&
      !GrowTable(job, job->detectedLinks, job->detectedLinkCapacity, kListStep))
    return next;

  const int64_t off = hit - upper;
  int64_t len = AddressLength(job, upper, off, n);
  if (len >= kMaxAddress) return next;
  std::memcpy(scan.address, run + kRunHeader + off, static_cast<size_t>(len));
  len = TrimAddress(scan.address, len);
  scan.address[len] = '\0';

  const bool restUpperCased = std::memchr(upper + off, '\0', static_cast<size_t>(len)) == nullptr;
  const int32_t id = -(job->detectedLinkCount + 1);
  const int64_t after = InsertLink(scan, o, n, off, len, id);
  job->detectedLinks[job->detectedLinkCount++] = HostDupString(job, scan.address);
  if (off + len < n && restUpperCased) scan.cached = {after, upper + off + len};
  return after;
}

// A Link start lies just before offset o.
bool FollowsLinkStart(const uint8_t *chunk, int64_t o) {
  return o >= LINK_START_LENGTH && chunk[o - LINK_START_LENGTH] == TOKEN_LINK &&
         chunk[o - LINK_START_LENGTH + LINK_SUBTYPE] == LINK_START;
}

}  // namespace

int32_t DetectLinks(ExportJob *job, uint8_t *chunk, int32_t *length) {
  if (!chunk || !length || *length <= 0) return 1;
  LinkScan scan;
  scan.job = job;
  scan.chunk = chunk;
  scan.length = *length;
  bool inLink = false;
  int64_t o = 0;
  while (o < scan.length) {
    const uint8_t code = chunk[o];
    int64_t size = 1;
    if (code != TOKEN_FILLER) {
      if (o + TOKEN_HEADER > scan.length) break;
      size = sx_get_i32(chunk + o + 1);
      if (size < 1) break;
    }
    const int64_t next = o + size;
    // The token that reaches the end of the chunk is never examined.
    if (next >= scan.length) break;
    if (code == TOKEN_TEXT_RUN && !inLink && !FollowsLinkStart(chunk, o)) {
      o = DetectLinkInRun(scan, o, next);
      continue;
    }
    if (code == TOKEN_LINK && o + LINK_SUBTYPE < scan.length) {
      if (chunk[o + LINK_SUBTYPE] == LINK_START) inLink = true;
      if (chunk[o + LINK_SUBTYPE] == LINK_END) inLink = false;
    }
    o = next;
  }
  *length = static_cast<int32_t>(scan.length);
  return 1;
}

}  // namespace sectex
