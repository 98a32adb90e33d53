// Binding of the job to its reader module: finding, loading, opening and
// beginning it, answering its requests, and unloading it.
#include "module/interface/reader_binding.h"

#include <cstring>

#include "module/interface/host_access.h"

namespace sectex {
namespace {

// Runs the reader side of a job through a table of entries that a loaded module fills in.
// ReaderLoad asks the host for the module's path and entry name, has that entry fill job->reader,
// opens an instance with ReaderCallback as its way back, and begins it on the input. Through the
// callback the reader delivers its source descriptor, records and styles, which the helpers copy
// into the job. A failed ReaderLoad leaves what it has stored in the job, and ReaderUnload
// releases it from there, the instance before the module.
constexpr int32_t kReaderPathSize = 260;
constexpr int32_t kReaderNameSize = 128;
constexpr int32_t kTableGrowth = 5;
constexpr size_t kRequest1ClearedByte = 59;

uint32_t ReaderFlags(const ExportJob *job) {
  // 0x276 and 0x216 differ by the bits 0x60, so a job without options starts with two more bits
  // than one whose options are consulted.
  uint32_t flags = 0x276;
  if (job->options) {
    flags = 0x216;
    if (OptionWord(job, SX_OPT_READER_FLAG20)) flags |= SX_RFLAG_20;
    if (OptionWord(job, SX_OPT_READER_FLAG40)) flags |= SX_RFLAG_40;
    if (OptionWord(job, SX_OPT_FEATURE_FLAGS) & SX_FEATURE_READER_FLAG2000) flags |= SX_RFLAG_2000;
  }
  return flags | SX_RFLAG_80;
}

// The size of a stream the reader reads itself, with the stream back at its
// start; false when the stream cannot serve the reader.
bool MeasureStream(sx_word *stream, uint32_t *size) {
  if (!stream) return false;
  auto ready = reinterpret_cast<SxStreamReadyFn>(stream[SX_STREAM_READY]);
  auto seek = reinterpret_cast<SxStreamSeekFn>(stream[SX_STREAM_SEEK]);
  auto tell = reinterpret_cast<SxStreamTellFn>(stream[SX_STREAM_TELL]);
  // The ready test precedes the seeks, so a stream that reports itself not ready is not moved.
  if (!ready || !ready(stream) || !seek || !tell) return false;
  seek(stream, 0, 2);
  const int32_t end = tell(stream);
  // Rewinds before end is checked, so a failed tell does not leave the stream at its end.
  seek(stream, 0, 0);
  if (end < 0) return false;
  *size = static_cast<uint32_t>(end);
  return true;
}

// The entries without which the module cannot use a reader.
bool ReaderComplete(const ExportJob *job) {
  // Entries not tested here, such as SX_READER_CLOSE, may be null, so their callers have to test
  // them.
  return job->reader[SX_READER_OPEN] && job->reader[SX_READER_BEGIN] && job->reader[SX_READER_READ] &&
         (!job->reader[SX_READER_OPEN_SUBSTREAM] || job->reader[SX_READER_CLOSE_SUBSTREAM]);
}

intptr_t PassToHostRequest1(ExportJob *job, void *block) {
  auto request = HostEntry<SxReaderRequest1Fn>(job, SX_HOST_READER_REQUEST1);
  if (!block || !request) return 0;
  // This writes at index 59, so the reader's block must hold at least 60 bytes.
  static_cast<uint8_t *>(block)[kRequest1ClearedByte] = 0;
  return request(Services(job), block);
}

intptr_t PassToHostRequest10(ExportJob *job, void *data) {
  auto request = HostEntry<SxReaderRequest10Fn>(job, SX_HOST_READER_REQUEST10);
  return request ? request(Services(job), data, 0, 0, 0) : 0;
}

intptr_t KeepSourceDescriptor(ExportJob *job, const void *data) {
  if (!data) return 0;
  std::memcpy(job->sourceDescriptor, data, sizeof(job->sourceDescriptor));
  // ReaderLoad looks for this 3 to learn that a descriptor has arrived and its instance word must
  // be filled in.
  job->sourceDescriptor[SX_SOURCE_KIND] = 3;
  job->sourceDescriptor[SX_SOURCE_VERSION] = 5;
  job->sourceDescriptor[SX_SOURCE_INSTANCE] = reinterpret_cast<sx_word>(job->readerInstance);
  return 1;
}

intptr_t AppendRecord(ExportJob *job, const void *data) {
  if (!data) return 0;
  if (job->recordCount >= job->recordCapacity) {
    int32_t capacity = job->recordCapacity;
    using Record = sx_word[SX_RECORD_WORDS];
    auto *records = reinterpret_cast<Record *>(job->records);
    // Growth works on locals, and the job's fields change only after it has succeeded.
    if (!GrowTable(job, records, capacity, kTableGrowth)) return 0;
    job->records = reinterpret_cast<sx_word *>(records);
    job->recordCapacity = capacity;
  }
  std::memcpy(job->records + static_cast<size_t>(job->recordCount) * SX_RECORD_WORDS, data,
              SX_RECORD_WORDS * sizeof(sx_word));
  // The result is the record's number counted from 1: the first record lies at index 0 and returns
  // 1, the number by which a converter later asks for it. That leaves 0 free to mean failure.
  return ++job->recordCount;
}

// styles and styleHeadings grow together; styleCapacity counts both and is
// raised only when both arrays have grown.
bool GrowStyleTables(ExportJob *job) {
  using Style = sx_word[SX_STYLE_WORDS];
  auto *styles = reinterpret_cast<Style *>(job->styles);
  int32_t stylesCapacity = job->styleCapacity;
  if (!GrowTable(job, styles, stylesCapacity, kTableGrowth)) return false;
  job->styles = reinterpret_cast<sx_word *>(styles);
  // Starts again from the old capacity, because both arrays must grow from the same count. If this
  // second growth fails, the larger styles table is kept but styleCapacity stays, so the next
  // attempt grows both again.
  int32_t headingsCapacity = job->styleCapacity;
  if (!GrowTable(job, job->styleHeadings, headingsCapacity, kTableGrowth)) return false;
  job->styleCapacity = stylesCapacity;
  return true;
}

// The style name in hostTargetCharset from 16-bit text, or null.
char *CopyWideName(ExportJob *job, const SxText &name) {
  auto convertWide = HostEntry<SxConvertWideFn>(job, SX_HOST_CONVERT_WIDE);
  if (!convertWide) return nullptr;
  SxText source = name;
  SxText sized = {nullptr, 0};
  const int32_t flag = static_cast<int32_t>(job->wideTextFlag);
  // The first call passes no buffer and only obtains the converted length; the second fills a
  // buffer of that size.
  if (!convertWide(Services(job), &source, &sized, '?', flag)) return nullptr;
  // Keeps capacity + 1 from wrapping: 4294967295 + 1 would ask for 0 bytes.
  if (sized.length >= UINT32_MAX) return nullptr;
  const uint32_t capacity = static_cast<uint32_t>(sized.length);
  auto *copy = static_cast<char *>(HostAlloc(job, capacity + 1));
  if (!copy) return nullptr;
  SxText filled = {copy, capacity};
  if (!convertWide(Services(job), &source, &filled, '?', flag)) {
    HostFree(job, copy);
    return nullptr;
  }
  // The terminator goes after the text actually written, but at most at index capacity, the extra
  // byte allocated for it.
  copy[filled.length < capacity ? filled.length : capacity] = '\0';
  return copy;
}

// The name's bytes up to its terminator, never past its stated length.
char *CopyNarrowName(ExportJob *job, const SxText &name) {
  const size_t length = strnlen(static_cast<const char *>(name.text), name.length);
  if (length >= UINT32_MAX) return nullptr;
  auto *copy = static_cast<char *>(HostAlloc(job, static_cast<uint32_t>(length) + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, name.text, length);
  copy[length] = '\0';
  return copy;
}

// The first HeadingStyle of the options whose name equals copy, or null.
const sx_word *MatchHeadingStyle(const ExportJob *job, const char *copy) {
  if (!job->options) return nullptr;
  const auto *headingStyles = reinterpret_cast<const sx_word *>(job->options[SX_OPT_HEADING_STYLES]);
  const int32_t count = static_cast<int32_t>(job->options[SX_OPT_HEADING_STYLE_COUNT]);
  if (!headingStyles || count <= 0) return nullptr;
  const size_t length = std::strlen(copy);
  for (int32_t i = 0; i < count; ++i) {
    const sx_word *style = headingStyles + static_cast<size_t>(i) * SX_HEADING_STYLE_WORDS;
    const auto *name = reinterpret_cast<const char *>(style[SX_HSTYLE_NAME]);
    const int32_t nameLength = static_cast<int32_t>(style[SX_HSTYLE_LENGTH]);
    // Lengths are compared first, so a name that is only a prefix does not match: "Heading 1" (9
    // bytes) differs from "Heading 10" (10 bytes). The comparison is exact, including letter case.
    if (name && nameLength >= 0 && static_cast<size_t>(nameLength) == length &&
        std::memcmp(name, copy, length) == 0) {
      return style;
    }
  }
  return nullptr;
}

intptr_t AppendStyle(ExportJob *job, const void *data) {
  if (!data) return 0;
  if (job->styleCount >= job->styleCapacity && !GrowStyleTables(job)) return 0;
  sx_word *style = job->styles + static_cast<size_t>(job->styleCount) * SX_STYLE_WORDS;
  std::memcpy(style, data, SX_STYLE_WORDS * sizeof(sx_word));
  style[SX_STYLE_NAME_COPY] = 0;
  // Cleared before the name is examined, so an unnamed or unmatched style reads as having no
  // heading.
  job->styleHeadings[job->styleCount] = nullptr;

  const auto *name = reinterpret_cast<const SxText *>(style[SX_STYLE_NAME]);
  // A style without a usable name is still kept and counted; it just has no name copy and no
  // match.
  if (name && name->text && name->length > 0) {
    const auto *bytes = static_cast<const uint8_t *>(name->text);
    const bool wide = static_cast<uint32_t>(style[SX_STYLE_CHARSET]) == SX_CHARSET_UTF16LE;
    // Wide text is empty only if its first two bytes are both zero, since one zero byte can be
    // half of a character: U+0100 is stored as 00 01. The length test comes first so that bytes[1]
    // is not read from a one-byte name.
    const bool empty = wide ? name->length < 2 || (bytes[0] == 0 && bytes[1] == 0) : bytes[0] == 0;
    if (!empty) {
      char *copy = wide ? CopyWideName(job, *name) : CopyNarrowName(job, *name);
      // styleCount has not been raised yet, so the next style reuses this slot.
      if (!copy) return 0;
      style[SX_STYLE_NAME_COPY] = reinterpret_cast<sx_word>(copy);
      if (const sx_word *match = MatchHeadingStyle(job, copy)) {
        style[SX_STYLE_HEADING] = reinterpret_cast<sx_word>(match);
        job->styleHeadings[job->styleCount] = match;
      }
    }
  }
  return ++job->styleCount;
}

}  // namespace

int32_t ReaderLoad(ExportJob *job, sx_word *inputStream, sx_word *fileIdentity, int32_t *error) {
  sx_word *services = Services(job);
  char path[kReaderPathSize] = {};
  char entryName[kReaderNameSize] = {};
  auto findReader = HostEntry<SxFindReaderFn>(job, SX_HOST_FIND_READER);
  if (!findReader ||
      !findReader(services, fileIdentity, path, kReaderPathSize, entryName, kReaderNameSize, 0)) {
    *error = SX_ERR_NO_READER;
    return 0;
  }
  // Ends both strings even if the host filled the buffers to the last byte.
  path[kReaderPathSize - 1] = '\0';
  entryName[kReaderNameSize - 1] = '\0';

  void *module = nullptr;
  if (!HostEntry<SxLoadModuleFn>(job, SX_HOST_LOAD_MODULE)(services, path, &module) || !module) {
    *error = SX_ERR_MODULE;
    return 0;
  }
  // Stored before the remaining checks, because ReaderUnload unloads only a module it finds here.
  job->readerModule = module;
  // Entries the module does not fill in must read as null for ReaderComplete and later callers.
  std::memset(job->reader, 0, sizeof(job->reader));
  auto entry = reinterpret_cast<SxReaderEntryFn>(
      HostEntry<SxGetModuleEntryFn>(job, SX_HOST_GET_MODULE_ENTRY)(services, module, entryName));
  if (!entry) {
    *error = SX_ERR_MODULE;
    return 0;
  }
  const uint32_t flags = ReaderFlags(job);
  entry(job->reader);
  if (!ReaderComplete(job)) {
    *error = SX_ERR_MODULE;
    return 0;
  }

  // The reader gets this field's address when it is opened and may set it to ask for the input
  // stream.
  job->readerWantsStream = 0;
  job->readerInstance = ReaderEntry<SxReaderOpenFn>(job, SX_READER_OPEN)(
      job, ReaderCallback, &job->readerWantsStream, services, flags);
  if (!job->readerInstance) {
    *error = SX_ERR_MEMORY;
    return 0;
  }
  // A descriptor sent from inside ReaderOpen arrived before the instance was known.
  if (job->sourceDescriptor[SX_SOURCE_KIND] == 3) {
    job->sourceDescriptor[SX_SOURCE_INSTANCE] = reinterpret_cast<sx_word>(job->readerInstance);
  }

  uint32_t size = 0;
  if (job->readerWantsStream) {
    if (!MeasureStream(inputStream, &size)) {
      *error = SX_ERR_INPUT;
      return 0;
    }
    // Keeping the stream hands its closing to ReaderUnload. A stream that could not be measured,
    // or that the reader did not ask for, is not kept and so not closed there.
    job->inputStream = inputStream;
  }

  *error = ReaderEntry<SxReaderBeginFn>(job, SX_READER_BEGIN)(job->readerInstance, fileIdentity, size,
                                                              inputStream);
  if (*error == 0) return 1;
  // After a failed begin, a nonzero host error code replaces the reader's own: reader 5 with host
  // 7 reports 7, and with host 0 reports 5.
  if (HostErrorCode(job) != 0) *error = HostErrorCode(job);
  return 0;
}

void ReaderUnload(ExportJob *job) {
  if (job->styleHeadings) {
    HostFree(job, job->styleHeadings);
    job->styleHeadings = nullptr;
  }
  // Without a loaded module there is nothing more to release, so a repeated call ends here.
  if (!job->readerModule) return;
  if (job->inputStream) {
    auto close = reinterpret_cast<SxStreamCloseFn>(job->inputStream[SX_STREAM_CLOSE]);
    if (close) close(job->inputStream);
    job->inputStream = nullptr;
  }
  auto readerClose = ReaderEntry<SxReaderCloseFn>(job, SX_READER_CLOSE);
  // Has to run before the unload, while the reader's code is still loaded.
  if (readerClose && job->readerInstance) readerClose(job->readerInstance);
  HostEntry<SxUnloadModuleFn>(job, SX_HOST_UNLOAD_MODULE)(Services(job), job->readerModule);
  // Whoever still asks for the reader (a converter closing after it) finds none.
  job->readerModule = nullptr;
  job->readerInstance = nullptr;
  std::memset(job->reader, 0, sizeof(job->reader));
}

}  // namespace sectex

extern "C" intptr_t ReaderCallback(ExportJob *job, int32_t request, void *data) {
  using namespace sectex;
  switch (request) {
    case SX_RREQ_HOST1:
      return PassToHostRequest1(job, data);
    case SX_RREQ_SOURCE:
      return KeepSourceDescriptor(job, data);
    case SX_RREQ_NOTHING9:
      return 1;
    case SX_RREQ_HOST10:
      return PassToHostRequest10(job, data);
    case SX_RREQ_RECORD:
      return AppendRecord(job, data);
    case SX_RREQ_STYLE:
      return AppendStyle(job, data);
    // An unknown request gets the same 0 as a failed one, so the reader cannot tell them apart.
    default:
      return 0;
  }
}
