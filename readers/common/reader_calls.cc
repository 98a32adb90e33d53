// The readers' shared entry work.
#include "readers/common/reader_calls.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "readers/common/token_queue.h"
#include "sectex/export.h"
#include "sectex/host.h"

namespace kit {
namespace {

// The cores this process may run on: its affinity mask where the system
// has one (taskset, a container's cpuset), else every core.
unsigned UsableCores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::thread::hardware_concurrency();
}

// Inflating the main part on a thread of its own overlaps inflating with
// parsing. A document keeps to one thread on two cores or fewer, and when
// the host says that its documents already fill the cores.
bool InflateAhead(const sx_word *services) {
  const sx_word hint = services ? services[SX_HOST_READER_THREADS] : 0;
  if (hint != 0) return hint > 1;
  return UsableCores() > 2;
}

}  // namespace

HostChoices ReadHostChoices(const sx_word *services) {
  HostChoices choices;
  choices.inflateAhead = InflateAhead(services);
  if (!services) return choices;
  constexpr uint64_t kMaxBudgetMiB = uint64_t{1} << 40;  // far beyond any disk; no overflow below
  choices.inflationBudget = std::min<uint64_t>(services[SX_HOST_INFLATION_BUDGET], kMaxBudgetMiB) << 20;
  if (services[SX_HOST_READER_SETTINGS]) {
    const auto &settings = *reinterpret_cast<const SxReaderSettings *>(services[SX_HOST_READER_SETTINGS]);
    choices.comments = settings.comments != 0;
    const bool known = settings.trackChanges >= SX_TRACK_ACCEPT && settings.trackChanges <= SX_TRACK_ALL;
    choices.trackChanges = known ? settings.trackChanges : SX_TRACK_ACCEPT;
    if (settings.inputCharset) choices.inputCharset = settings.inputCharset;
    if (settings.maxParseMiB > 0) choices.maxParseBytes = static_cast<uint64_t>(settings.maxParseMiB) << 20;
    choices.mainContent = settings.mainContent != 0;
    choices.textHeadings = settings.textHeadings;
    if (settings.password) choices.password = settings.password;
  }
  return choices;
}

void SendSourceDescriptor(ExportJob *job, SxReaderCallbackFn callback, const sx_word *identity) {
  sx_word descriptor[SX_SOURCE_WORDS] = {};
  descriptor[2] = identity[SX_IDENTITY_FORMAT];
  callback(job, SX_RREQ_SOURCE, descriptor);
}

int32_t SendParagraphStyle(ExportJob *job, SxReaderCallbackFn callback, const SxText &name,
                           int outlineLevel) {
  sx_word record[SX_STYLE_WORDS] = {};
  record[SX_STYLE_NAME] = reinterpret_cast<sx_word>(&name);
  record[SX_STYLE_CHARSET] = SX_CHARSET_UTF8;
  record[SX_STYLE_WORD4] = static_cast<sx_word>(outlineLevel);
  return static_cast<int32_t>(callback(job, SX_RREQ_STYLE, record));
}

int32_t CopyName(const NameTable &names, int32_t id, char *buffer, int32_t size) {
  const std::string *text = names.Text(id);
  if (!text || !buffer || size <= 0) return 1;
  const std::string_view kept = Utf8Prefix(*text, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, kept.data(), kept.size());
  buffer[kept.size()] = '\0';
  return 0;
}

int32_t StreamPart(const Package *package, SxImageBytes &request) {
  request.result = 1;
  if (!package || !request.name || !request.sink) return 0;
  const auto entry = package->Find(request.name);
  if (!entry) return 0;
  const int32_t code = Guarded([&] {
    PartReader part(*package, *entry);
    std::vector<char> block(64 * 1024);
    for (;;) {
      const size_t got = part.Read(block.data(), block.size());
      if (got == 0) break;
      if (!request.sink(request.context, block.data(), static_cast<int32_t>(got))) break;
    }
  });
  request.result = code ? 1 : 0;
  return code;
}

}  // namespace kit
