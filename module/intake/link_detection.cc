// Automatic hyperlinks: web and file addresses written as plain text in a
// chunk's text runs are wrapped in a Link start and a Link end, splitting the
// run where needed. The address text goes to the job's detected-link list;
// entry k belongs to the Link start with id -(k + 1). Runs inside a link of
// the document, runs holding "@" and the chunk's last token are left alone.
//
// The chunk is examined first and rewritten afterwards, from its end
// towards its start, so that every byte of it moves once however many
// addresses it holds. The prefixes are looked for in the run's own text:
// only the bytes that spell one, whatever their case, are copied and
// upper-cased by the host (whose UpperCase changes ASCII letters only), and
// each address is copied once for its text.
#include "module/intake/link_detection.h"

#include <cctype>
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
constexpr int64_t kMaxRunText = 10240;
constexpr int64_t kMaxAddress = 4096;
constexpr int32_t kListStep = 5;
// Every link adds at least 28 bytes to a chunk of at most 16384.
constexpr int32_t kMaxLinks = TOKEN_PAGE_SIZE / (LINK_START_LENGTH + LINK_END_LENGTH) + 1;

// The prefixes in the order they are tried; "FILE:/" counts only when no
// blank follows it. Each is found by a character of its own that is rarer
// in text than its first letter.
struct Prefix {
  const char *text;
  int64_t length;
  char anchor;
  int64_t anchorAt;
};
constexpr Prefix kPrefixes[] = {
    {"HTTP://", 7, ':', 4}, {"HTTPS://", 8, ':', 5}, {"WWW.", 4, '.', 3}, {"FILE:/", 6, ':', 4}};
constexpr int kPrefixCount = 4;
constexpr int kFilePrefix = 3;

// What a byte is to the end of an address: one whose lead-byte answer the
// host has not given yet, an ordinary byte, one that ends it (blank,
// parentheses), or the lead byte of a double-byte character.
enum ByteClass : uint8_t { kAskHost = 0, kPlainByte, kStopByte, kLeadByte };

constexpr ByteClass ClassOf(uint8_t byte, bool lead) {
  if (lead) return kLeadByte;
  return byte == ' ' || byte == '(' || byte == ')' ? kStopByte : kPlainByte;
}

// The classes without a text charset, where no byte leads another.
struct PlainClasses {
  ByteClass of[256];
  constexpr PlainClasses() : of() {
    for (int b = 0; b < 256; ++b) of[b] = ClassOf(static_cast<uint8_t>(b), false);
  }
};
constexpr PlainClasses kPlainClasses;

// An address to link: its run (offset in the chunk as delivered), where the
// text it is cut from begins, and where the address begins and ends.
struct Link {
  int32_t run;
  int32_t pieceStart;
  int32_t start;
  int32_t end;
  int32_t id;
};

struct LinkScan {
  ExportJob *job = nullptr;
  uint8_t *chunk = nullptr;
  int64_t length = 0;  // as delivered
  int64_t grown = 0;   // with the links planned so far
  uint32_t charset = 0;
  const uint8_t *classes = nullptr;  // ByteClass of each byte value
  bool multibyte = false;
  int32_t linkCount = 0;
  Link links[kMaxLinks];
  // Left uninitialised: every byte read is written first.
  char address[kMaxAddress];
};

// Asks the host whether the byte leads a double-byte character; the answer
// stays in the job for the charset.
void AskLeadByte(LinkScan &scan, uint8_t byte) {
  auto isLeadByte = HostEntry<SxIsLeadByteFn>(scan.job, SX_HOST_IS_LEAD_BYTE);
  scan.job->addressByteClasses[byte] =
      ClassOf(byte, isLeadByte && isLeadByte(Services(scan.job), byte, scan.charset) != 0);
}

// Whether the text can hold a prefix at all: "HTTP://", "HTTPS://" and
// "FILE:/" hold ":/", "WWW." is three w's and a full stop. Runs without them
// are not copied.
bool MayHoldAddress(const uint8_t *text, int64_t n) {
  for (const uint8_t *p = text; (p = static_cast<const uint8_t *>(std::memchr(p, ':', text + n - p)));) {
    if (++p < text + n && *p == '/') return true;
  }
  for (const uint8_t *p = text; (p = static_cast<const uint8_t *>(std::memchr(p, '.', text + n - p))); ++p) {
    if (p - text >= 3 && (p[-1] | 0x20) == 'w' && (p[-2] | 0x20) == 'w' && (p[-3] | 0x20) == 'w') return true;
  }
  return false;
}

// Whether the bytes at start spell the prefix once upper-cased by the
// host. Letters are compared without regard to case first, so that the
// host is asked only about a likely match, and only about those bytes.
bool SpellsPrefix(const LinkScan &scan, const char *start, const Prefix &prefix) {
  for (int64_t i = 0; i < prefix.length; ++i) {
    const char c = start[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != prefix.text[i]) return false;
  }
  auto upperCase = HostEntry<SxUpperCaseFn>(scan.job, SX_HOST_UPPER_CASE);
  if (!upperCase) return true;
  char window[16];
  std::memcpy(window, start, static_cast<size_t>(prefix.length));
  window[prefix.length] = '\0';
  upperCase(Services(scan.job), window);
  return std::memcmp(window, prefix.text, static_cast<size_t>(prefix.length)) == 0;
}

// The first occurrence of the prefix in [from, end), or null. The prefix's
// colon or full stop is no letter, so upper-casing leaves it in place.
const char *FindPrefix(const LinkScan &scan, const Prefix &prefix, const char *from, const char *end) {
  for (const char *p = from + prefix.anchorAt; p < end;) {
    p = static_cast<const char *>(std::memchr(p, prefix.anchor, static_cast<size_t>(end - p)));
    if (!p) return nullptr;
    const char *start = p - prefix.anchorAt;
    if (end - start >= prefix.length && SpellsPrefix(scan, start, prefix)) return start;
    ++p;
  }
  return nullptr;
}

// Where each prefix first occurs in the run's text, read as a
// zero-terminated string from a position on (the text up to its next zero
// byte, if any). A prefix is searched only when the ones before it are
// absent, and again only when the rest of the run begins after where it
// was found.
class PrefixSearch {
 public:
  explicit PrefixSearch(const char *textEnd) : textEnd_(textEnd) {}

  // The start of the first address from `from` on, or null.
  const char *Next(const LinkScan &scan, const char *from) {
    if (!end_ || from > end_) {
      const void *zero = std::memchr(from, '\0', static_cast<size_t>(textEnd_ - from));
      end_ = zero ? static_cast<const char *>(zero) : textEnd_;
      for (bool &searched : searched_) searched = false;
    }
    for (int i = 0; i < kPrefixCount; ++i) {
      if (!searched_[i] || (found_[i] && found_[i] < from)) {
        found_[i] = FindPrefix(scan, kPrefixes[i], from, end_);
        searched_[i] = true;
      }
      if (!found_[i]) continue;
      const char *after = found_[i] + kPrefixes[i].length;
      if (i == kFilePrefix && after < end_ && *after == ' ') return nullptr;
      return found_[i];
    }
    return nullptr;
  }

 private:
  const char *textEnd_;
  const char *end_ = nullptr;
  bool searched_[kPrefixCount] = {};
  const char *found_[kPrefixCount] = {};
};

// Bytes of the address from off: up to the first blank or parenthesis, a
// lead byte of a double-byte character taken with the byte after it.
int64_t AddressLength(LinkScan &scan, const uint8_t *text, int64_t off, int64_t n) {
  int64_t end = off;
  while (end < n) {
    const uint8_t byte = text[end];
    switch (static_cast<ByteClass>(scan.classes[byte])) {
      case kPlainByte:
        ++end;
        continue;
      case kStopByte:
        break;
      case kLeadByte:
        end += 2;
        continue;
      case kAskHost:
        AskLeadByte(scan, byte);
        continue;
    }
    break;
  }
  return (end > n ? n : end) - off;
}

// Whether the address may end with its last byte: a letter or digit of the
// process locale (the whole last character in a multibyte locale), or "/".
bool EndsAddress(const LinkScan &scan, const char *text, int64_t length) {
  const auto last = static_cast<unsigned char>(text[length - 1]);
  if (last == '/') return true;
  if (scan.multibyte) {
    const int64_t longest = static_cast<int64_t>(MB_CUR_MAX);
    const int64_t earliest = length > longest ? length - longest : 0;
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
int64_t TrimAddress(const LinkScan &scan, const char *text, int64_t length) {
  while (length > 1 && !EndsAddress(scan, text, length)) --length;
  return length;
}

// Finds the addresses of the run at o with n text bytes, one after the
// other: after each, the rest of the run is examined in turn, as long as
// the page has room for another link.
void ExamineRun(LinkScan &scan, int64_t o, int64_t n) {
  ExportJob *job = scan.job;
  const uint8_t *text = scan.chunk + o + kRunHeader;
  if (!MayHoldAddress(text, n) || std::memchr(text, '@', static_cast<size_t>(n))) return;
  const auto *chars = reinterpret_cast<const char *>(text);
  PrefixSearch prefixes(chars + n);
  int64_t pieceStart = 0;  // the rest of the run, in text offsets
  while (scan.grown + kMostGrowth <= TOKEN_PAGE_SIZE && scan.linkCount < kMaxLinks) {
    const char *hit = prefixes.Next(scan, chars + pieceStart);
    if (!hit) return;
    // A list that cannot grow keeps its entries; only this address is lost.
    // It grows by 5 entries at first and by its own size later, so that a
    // document with many addresses does not copy the list for every fifth.
    const int32_t step = job->detectedLinkCapacity > kListStep ? job->detectedLinkCapacity : kListStep;
    if (job->detectedLinkCount >= job->detectedLinkCapacity &&
        !GrowTable(job, job->detectedLinks, job->detectedLinkCapacity, step))
      return;
    const int64_t off = hit - chars;
    int64_t len = AddressLength(scan, text, off, n);
    if (len >= kMaxAddress) return;
    std::memcpy(scan.address, text + off, static_cast<size_t>(len));
    len = TrimAddress(scan, scan.address, len);
    scan.address[len] = '\0';

    const int32_t id = -(job->detectedLinkCount + 1);
    job->detectedLinks[job->detectedLinkCount++] = HostDupString(job, scan.address);
    scan.links[scan.linkCount++] = {static_cast<int32_t>(o), static_cast<int32_t>(pieceStart),
                                    static_cast<int32_t>(off), static_cast<int32_t>(off + len), id};
    scan.grown += (off > pieceStart ? kRunHeader : 0) + LINK_START_LENGTH + LINK_END_LENGTH +
                  (off + len < n ? kRunHeader : 0);
    pieceStart = off + len;
    if (pieceStart >= n) return;
  }
}

// A Link start lies just before offset o.
bool FollowsLinkStart(const uint8_t *chunk, int64_t o) {
  return o >= LINK_START_LENGTH && chunk[o - LINK_START_LENGTH] == TOKEN_LINK &&
         chunk[o - LINK_START_LENGTH + LINK_SUBTYPE] == LINK_START;
}

// Walks the chunk as delivered and plans a link for every address found.
void PlanLinks(LinkScan &scan) {
  const uint8_t *chunk = scan.chunk;
  bool inLink = false;
  int64_t o = 0;
  while (o < scan.length) {
    const uint8_t code = chunk[o];
    int64_t size = 1;
    if (code != TOKEN_FILLER) {
      if (o + TOKEN_HEADER > scan.length) return;
      size = sx_get_i32(chunk + o + 1);
      if (size < 1) return;
    }
    // The token that reaches the end of the chunk is never examined.
    if (o + size >= scan.length) return;
    if (code == TOKEN_TEXT_RUN && !inLink && !FollowsLinkStart(chunk, o) && size >= kRunHeader) {
      const int64_t n = sx_get_u32(chunk + o + TEXT_RUN_COUNT);
      // Only a run whose text fills its token exactly can be split.
      if (kRunHeader + n == size && n <= kMaxRunText && scan.grown + kMostGrowth <= TOKEN_PAGE_SIZE)
        ExamineRun(scan, o, n);
    }
    if (code == TOKEN_LINK && o + LINK_SUBTYPE < scan.length) {
      if (chunk[o + LINK_SUBTYPE] == LINK_START) inLink = true;
      if (chunk[o + LINK_SUBTYPE] == LINK_END) inLink = false;
    }
    o += size;
  }
}

void PutRunHeader(uint8_t *at, int64_t count) {
  at[0] = TOKEN_TEXT_RUN;
  sx_put_u32(at + 1, static_cast<uint32_t>(count + TEXT_RUN_TEXT));
  sx_put_u32(at + TEXT_RUN_COUNT, static_cast<uint32_t>(count));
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

// Writes the chunk with its links, from the end towards the start: the
// bytes behind the write position have been moved already, those before it
// are still where they were delivered.
class BackwardWriter {
 public:
  BackwardWriter(uint8_t *chunk, int64_t length, int64_t grown)
      : chunk_(chunk), read_(length), write_(grown) {}

  // Moves the delivered bytes from `from` up to the read position.
  void Move(int64_t from) {
    write_ -= read_ - from;
    std::memmove(chunk_ + write_, chunk_ + from, static_cast<size_t>(read_ - from));
    read_ = from;
  }
  // The text bytes [from, to) as a run of their own.
  void Run(int64_t from, int64_t to) {
    Move(from);
    write_ -= kRunHeader;
    PutRunHeader(chunk_ + write_, to - from);
  }
  void LinkEnd() {
    write_ -= LINK_END_LENGTH;
    PutLinkEnd(chunk_ + write_);
  }
  void LinkStart(int32_t id) {
    write_ -= LINK_START_LENGTH;
    PutLinkStart(chunk_ + write_, id);
  }
  // Steps over the run's own header, which the pieces replace.
  void Drop(int64_t from) { read_ = from; }

 private:
  uint8_t *chunk_;
  int64_t read_;
  int64_t write_;
};

void WriteLinks(LinkScan &scan) {
  BackwardWriter writer(scan.chunk, scan.length, scan.grown);
  for (int32_t i = scan.linkCount - 1; i >= 0;) {
    const int64_t run = scan.links[i].run;
    const int64_t text = run + kRunHeader;
    const int64_t n = sx_get_u32(scan.chunk + run + TEXT_RUN_COUNT);
    writer.Move(text + n);
    // The text after the run's last address, then each address with the
    // text before it, back to the run's start.
    if (scan.links[i].end < n) writer.Run(text + scan.links[i].end, text + n);
    for (; i >= 0 && scan.links[i].run == run; --i) {
      const Link &link = scan.links[i];
      writer.LinkEnd();
      writer.Run(text + link.start, text + link.end);
      writer.LinkStart(link.id);
      if (link.start > link.pieceStart) writer.Run(text + link.pieceStart, text + link.start);
    }
    writer.Drop(run);
  }
}

}  // namespace

int32_t DetectLinks(ExportJob *job, uint8_t *chunk, int32_t *length) {
  if (!chunk || !length || *length <= 0) return 1;
  LinkScan scan;
  scan.job = job;
  scan.chunk = chunk;
  scan.length = scan.grown = *length;
  scan.charset = job->format.textCharset;
  if (scan.charset != 0) {
    if (job->leadByteCharset != scan.charset) {
      std::memset(job->addressByteClasses, kAskHost, sizeof job->addressByteClasses);
      job->leadByteCharset = scan.charset;
    }
    scan.classes = job->addressByteClasses;
  } else {
    scan.classes = reinterpret_cast<const uint8_t *>(kPlainClasses.of);
  }
  scan.multibyte = MB_CUR_MAX > 1;
  PlanLinks(scan);
  if (scan.linkCount == 0) return 1;
  WriteLinks(scan);
  *length = static_cast<int32_t>(scan.grown);
  return 1;
}

}  // namespace sectex
