/*
 * Fills the table of words through which the module calls the host, and finds the owning object
 * again from a pointer into that table. The constructor installs the entries and the job's
 * settings; later calls keep the heading id, diagnostics and open descriptors of that one job.
 */
#include "host/host_services.h"

#include <unistd.h>

#include <cstring>

#include "host/service_entries.h"

namespace sectex::host {
namespace {

extern "C" int32_t HostCancelled(sx_word *services) {
  return services && HostServices::FromTable(services).cancelled() ? 1 : 0;
}

}  // namespace

HostServices::HostServices(ServiceSettings settings)
    : settings_(std::move(settings)), modules_(settings_.moduleDirectory, settings_.moduleAliases) {
  sx_word *words = table_.data();
  InstallWindow(words);
  InstallModuleEntries(words);
  InstallMemoryEntries(words);
  InstallCharsetEntries(words);
  InstallTempNameEntry(words);
  InstallPluginRequests(words);
  words[SX_HOST_TARGET_CHARSET] = settings_.targetCharset;
  words[SX_HOST_DEFAULT_CHARSET] = SX_CHARSET_NONE;
  // Rounds up to whole MiB: 1 byte becomes 1, while 0 stays 0 and keeps its meaning of the
  // reader's default.
  words[SX_HOST_INFLATION_BUDGET] = static_cast<sx_word>((settings_.inflationBudget + (1u << 20) - 1) >> 20);
  words[SX_HOST_READER_THREADS] = settings_.readerThreads;
  words[SX_HOST_CANCELLED] = reinterpret_cast<sx_word>(&HostCancelled);
  words[SX_HOST_ERROR_CODE] = 0;
  words[SX_HOST_WORDS] = reinterpret_cast<sx_word>(this);
  context_[0] = reinterpret_cast<sx_word>(words);
  allocator_.SetLimit(settings_.memoryLimit);
}

HostServices &HostServices::FromTable(sx_word *table) {
  return *reinterpret_cast<HostServices *>(table[SX_HOST_WORDS]);
}

HostServices &HostServices::FromAllocator(sx_word *allocator) {
  // The allocator's words lie inside the table, so stepping back by their offset gives its start.
  return FromTable(allocator - SX_HOST_ALLOCATOR);
}

const char *HostServices::AnswerHeadingId(const char *bookmark) {
  if (proposedHeadingId_.empty()) return nullptr;
  // The copy stops at 256 bytes, and the returned pointer holds only until headingId_ next
  // changes.
  headingId_ =
      bookmark && *bookmark ? std::string(bookmark, strnlen(bookmark, kMaxHeadingId)) : proposedHeadingId_;
  return headingId_.c_str();
}

void HostServices::CloseUnnamedFiles() {
  for (const int fd : unnamedFiles_) close(fd);
  unnamedFiles_.clear();
}

void HostServices::AddDiagnostic(std::string message) {
  if (diagnostics_.size() < kMaxDiagnostics) diagnostics_.push_back(std::move(message));
}

}  // namespace sectex::host
