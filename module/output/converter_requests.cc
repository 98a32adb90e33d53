// The converter's one callback. Write requests carry all output text: to
// the host's output stream, with long lines broken near 80 columns outside
// preformatted HTML, or into a buffer while a section title is collected.
// The other requests look up what the reader and the first pass left in the
// job, or pass calls on to the reader, the host and the options' callbacks.
#include "module/output/converter_requests.h"

#include <cstring>

#include "module/analysis/notes_links.h"
#include "module/interface/host_access.h"
#include "module/interface/reader_binding.h"
#include "module/output/image_requests.h"
#include "sectex/options.h"

namespace sectex {
namespace {

constexpr int64_t kLineWidth = 80;
constexpr int64_t kCollectStep = 256;
constexpr int32_t kNameBufferSize = 4097;

constexpr char kPreOpen[] = "<pre>";
constexpr char kSpanOpen[] = "\n<span style=\"white-space:pre;\">\n";
constexpr char kPreClose[] = "</pre>";
constexpr char kSpanClose[] = "</span>";

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The n counted bytes of the request are the marker, in any letter case.
template <size_t N>
bool IsMarker(const char *text, int64_t n, const char (&marker)[N]) {
  if (n != static_cast<int64_t>(N - 1)) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    if (AsciiLower(text[i]) != marker[i]) return false;
  }
  return true;
}

int32_t AddClamped(int32_t value, int64_t add) {
  const int64_t sum = value + add;
  return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
}

// One write to the host's output stream; the count it wrote, 0 without a stream.
int64_t WriteOut(ExportJob *job, const char *bytes, int64_t count) {
  sx_word *stream = job->outputStream;
  if (!stream) return 0;
  auto write = reinterpret_cast<SxOutputWriteFn>(stream[SX_OUTPUT_WRITE]);
  if (!write) return 0;
  const int32_t written = write(stream, bytes, static_cast<int32_t>(count));
  return written > 0 ? written : 0;
}

// Adds the text to the title being collected; the capacity is committed only
// once the buffer has grown.
intptr_t CollectText(ExportJob *job, const char *text, int64_t n) {
  CollectPair *pair = job->collectTarget;
  if (!pair || pair->length < 0) {
    job->collectFailed = 1;
    return 0;
  }
  const int64_t needed = static_cast<int64_t>(pair->length) + n;
  if (needed >= job->collectCapacity) {
    const int64_t capacity =
        job->collectCapacity + ((needed - job->collectCapacity) / kCollectStep + 1) * kCollectStep;
    if (capacity > INT32_MAX) {
      job->collectFailed = 1;
      return 0;
    }
    void *grown = HostRealloc(job, pair->text, static_cast<uint32_t>(capacity));
    if (!grown) {
      job->collectFailed = 1;
      return 0;
    }
    pair->text = static_cast<char *>(grown);
    job->collectCapacity = static_cast<int32_t>(capacity);
  }
  if (n > 0) std::memcpy(pair->text + pair->length, text, static_cast<size_t>(n));
  pair->length += static_cast<int32_t>(n);
  return static_cast<intptr_t>(n);
}

// A break place at position k: a space, ";" or ">" with no double quote
// directly before or after it.
bool IsBreakPlace(const char *text, int64_t length, int64_t k) {
  const char byte = text[k];
  if (byte != ' ' && byte != ';' && byte != '>') return false;
  if (text[k - 1] == '"') return false;
  return k + 1 >= length || text[k + 1] != '"';
}

// The length of the first line of a text longer than 80 bytes.
int64_t FirstLineLength(const char *text, int64_t length) {
  for (int64_t k = kLineWidth; k >= 1; --k) {
    if (!IsBreakPlace(text, length, k)) continue;
    // At 80 the break byte begins the next line; below it ends this one.
    return k == kLineWidth ? kLineWidth : k + 1;
  }
  return length;
}

bool NoLineBreaking(const ExportJob *job) {
  const uint32_t target = OptionWord(job, SX_OPT_TARGET_CHARSET);
  return target == SX_CHARSET_UTF16LE_OUT || target == SX_CHARSET_UTF16BE_OUT;
}

intptr_t WriteRequest(ExportJob *job, const char *text, intptr_t count) {
  if (count < 0 || count > INT32_MAX || (count > 0 && !text)) return 0;
  const int64_t n = count;
  if (job->collectMode) return CollectText(job, text, n);

  if (IsMarker(text, n, kPreOpen) || IsMarker(text, n, kSpanOpen)) {
    job->lineLength = 0;
    job->inPreformatted = 1;
  } else if (job->inPreformatted) {
    if (IsMarker(text, n, kPreClose) || IsMarker(text, n, kSpanClose)) {
      job->inPreformatted = 0;
    } else if (n > 0 && text[0] == '\n') {
      job->lineLength = -1;  // the newline written next brings it to 0
    }
  }
  if (job->inPreformatted || NoLineBreaking(job)) {
    const int64_t written = WriteOut(job, text, n);
    job->lineLength = AddClamped(job->lineLength, written);
    return static_cast<intptr_t>(written);
  }

  int64_t total = 0;
  const char *rest = text;
  int64_t restLength = n;
  if (job->lineLength + n >= kLineWidth) {
    if (n == 0 || !std::memchr(text, '\n', static_cast<size_t>(n))) {
      WriteOut(job, "\n", 1);
      total += 1;
      job->lineLength = 0;
    } else {
      // Each line of the text up to its last newline goes as one write.
      while (const void *newline = std::memchr(rest, '\n', static_cast<size_t>(restLength))) {
        const int64_t piece = static_cast<const char *>(newline) - rest + 1;
        WriteOut(job, rest, piece);
        total += piece;
        job->lineLength = 0;
        rest += piece;
        restLength -= piece;
      }
    }
  }

  if (restLength > kLineWidth) {
    while (restLength > kLineWidth) {
      const int64_t line = FirstLineLength(rest, restLength);
      total += WriteOut(job, rest, line);
      total += WriteOut(job, "\n", 1);
      job->lineLength = 0;
      rest += line;
      restLength -= line;
    }
    if (restLength > 0) {
      total += WriteOut(job, rest, restLength);
      job->lineLength = AddClamped(job->lineLength, restLength);
    }
  } else {
    total += WriteOut(job, rest, restLength);
    job->lineLength = AddClamped(job->lineLength, total);
  }
  return static_cast<intptr_t>(total);
}

intptr_t ReaderPassRequest(ExportJob *job, intptr_t p, intptr_t n) {
  auto pass = ReaderEntry<SxReaderPassFn>(job, SX_READER_PASS);
  if (!pass) pass = ReaderEntry<SxReaderPassFn>(job, SX_READER_PASS2);
  if (!pass) return 0;
  pass(job->readerInstance, p, n);
  return 1;
}

intptr_t HostPassRequest(ExportJob *job, intptr_t p, intptr_t n) {
  auto pass = HostEntry<SxConverterRequest10Fn>(job, SX_HOST_CONVERTER_REQUEST10);
  return pass ? pass(Services(job), p, n) : 0;
}

// Copies entry number (from 1) of a word table into the caller's buffer.
intptr_t CopyEntry(const sx_word *table, int32_t count, int32_t words, intptr_t p, intptr_t number) {
  if (!table || p == 0 || number < 1 || number > count) return 0;
  std::memcpy(reinterpret_cast<void *>(p), table + (number - 1) * words, sizeof(sx_word) * words);
  return 1;
}

intptr_t OptionValueRequest(ExportJob *job, intptr_t p) {
  const uint32_t value = OptionWord(job, SX_OPT_VALUE17);
  if (p == 0 || value == 0 || OptionWord(job, SX_OPT_VALUE17_OFF) != 0) return 0;
  *reinterpret_cast<uint32_t *>(p) = value;
  return 1;
}

// The text of a reader name, fetched once and then kept in the name table.
intptr_t NameRequest(ExportJob *job, intptr_t p, intptr_t id) {
  if (p == 0) return 0;
  auto out = reinterpret_cast<const char **>(p);
  if (id < 0) {
    // An address found by hyperlink detection: id -(k + 1) names entry k.
    const int64_t k = -1 - static_cast<int64_t>(id);
    if (!job->detectedLinks || k >= job->detectedLinkCount) return 0;
    *out = job->detectedLinks[k];
    return 1;
  }
  auto getName = ReaderEntry<SxReaderGetNameFn>(job, SX_READER_GET_NAME);
  if (!getName || id > INT32_MAX) return 0;
  NameEntry *entry = FindName(job, static_cast<int32_t>(id));
  // The links of notes lie in the reader's sub-streams, which the first pass
  // never sees: during note output their ids join the name table on demand.
  if (!entry && job->noteModeFlag != 0) {
    const int32_t before = job->nameCount;
    AddName(job, static_cast<int32_t>(id));
    if (job->nameCount > before) entry = &job->nameEntries[job->nameCount - 1];
  }
  if (!entry) return 0;
  if (!entry->text) {
    char buffer[kNameBufferSize];
    buffer[0] = 0;
    if (getName(job->readerInstance, static_cast<int32_t>(id), buffer, kNameBufferSize) != 0) return 0;
    buffer[kNameBufferSize - 1] = 0;
    const size_t length = std::strlen(buffer);
    if (length == 0) return 0;
    char *copy = static_cast<char *>(HostAlloc(job, static_cast<uint32_t>(length + 1)));
    if (!copy) return 0;
    std::memcpy(copy, buffer, length + 1);
    entry->text = copy;
  }
  *out = entry->text;
  return 1;
}

template <size_t N>
bool ReadWords(intptr_t p, intptr_t (&words)[N]) {
  if (p == 0) return false;
  std::memcpy(words, reinterpret_cast<const void *>(p), sizeof(words));
  return true;
}

intptr_t OptionCall19(ExportJob *job, intptr_t p) {
  auto callback = reinterpret_cast<SxOptionCallback19Fn>(job->options ? job->options[SX_OPT_CALLBACK19] : 0);
  intptr_t w[5];
  if (!callback || !ReadWords(p, w)) return 0;
  return callback(job->hostHandle, w[0], w[1], w[2], w[3], w[4]);
}

intptr_t OptionCall20(ExportJob *job, intptr_t p) {
  auto callback = reinterpret_cast<SxOptionCallback20Fn>(job->options ? job->options[SX_OPT_CALLBACK20] : 0);
  intptr_t w[3];
  if (!callback || !ReadWords(p, w)) return 0;
  return callback(job->hostHandle, w[0], w[1], w[2]);
}

intptr_t OptionCall22(ExportJob *job, intptr_t p) {
  auto callback = reinterpret_cast<SxOptionCallback22Fn>(job->options ? job->options[SX_OPT_CALLBACK22] : 0);
  intptr_t w[4];
  if (!job->linkTableHandedOut || !callback || !ReadWords(p, w)) return 0;
  return callback(job->hostHandle, w[0], w[1], w[2], w[3]);
}

intptr_t NextOutputRequest(ExportJob *job) {
  if (!job->hostNotify) return 0;
  const intptr_t stream = job->hostNotify(job->hostHandle, SX_NOTIFY_OUTPUT_STREAM, 0, 0);
  if (stream == 0) return 0;
  job->outputStream = reinterpret_cast<sx_word *>(stream);
  return 1;
}

intptr_t OutlineLevelRequest(const ExportJob *job, intptr_t index) {
  if (!job->outlineEntries || index < 0 || index >= job->outlineCount) return 0;
  return job->outlineEntries[index].level;
}

intptr_t SectionLevelRequest(const ExportJob *job) {
  const int32_t level = job->renderState.position.level;
  return level > 0 ? level : 0;
}

}  // namespace
}  // namespace sectex

extern "C" intptr_t ConverterRequest(ExportJob *job, int32_t code, intptr_t p, intptr_t n) {
  using namespace sectex;
  if (!job) return 0;
  switch (code) {
    case CREQ_WRITE:
    case CREQ_WRITE2:
      return WriteRequest(job, reinterpret_cast<const char *>(p), n);
    case CREQ_READER_PASS:
      return ReaderPassRequest(job, p, n);
    case CREQ_HOST_PASS:
      return HostPassRequest(job, p, n);
    case CREQ_GET_RECORD:
      return CopyEntry(job->records, job->recordCount, SX_RECORD_WORDS, p, n);
    case CREQ_IMAGE:
      return HandleImageRequest(job, n, reinterpret_cast<sx_word *>(p));
    case CREQ_GET_OPTION_VALUE:
      return OptionValueRequest(job, p);
    case CREQ_GET_NAME:
      return NameRequest(job, p, n);
    case CREQ_OPTION_CALL_19:
      return OptionCall19(job, p);
    case CREQ_OPTION_CALL_20:
      return OptionCall20(job, p);
    case CREQ_NEXT_OUTPUT:
      return NextOutputRequest(job);
    case CREQ_OPTION_CALL_22:
      return OptionCall22(job, p);
    case CREQ_GET_STYLE:
      return CopyEntry(job->styles, job->styleCount, SX_STYLE_WORDS, p, n);
    case CREQ_GET_OUTLINE_LEVEL:
      return OutlineLevelRequest(job, p);
    case CREQ_GET_SECTION_LEVEL:
      return SectionLevelRequest(job);
    default:
      return 0;
  }
}
