// One HostServices table with everything behind it: the allocator, the
// module loader, the charset conversions and the job's data words. Every job
// gets its own object, so jobs on different threads share nothing mutable.
#ifndef SECTEX_HOST_HOST_SERVICES_H
#define SECTEX_HOST_HOST_SERVICES_H

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/allocator.h"
#include "host/module_loader.h"
#include "host/transcoder.h"
#include "sectex/base.h"
#include "sectex/host.h"

namespace sectex::host {

class ChunkRecorder;

struct ServiceSettings {
  std::filesystem::path moduleDirectory;
  // Module stems resolved to other stems ({"webemit", "plainemit"}).
  std::map<std::string, std::string> moduleAliases;
  // The input document: the host window's answer to the image-directory
  // message, so that images named next to the document are found there.
  std::string documentPath;
  // What ConvertText and ConvertWide convert into (hostTargetCharset).
  uint32_t targetCharset = SX_CHARSET_UTF8;
  // Ceiling on the allocator's live bytes; 0 for none.
  uint64_t memoryLimit = 0;
  // Bytes a reader may inflate from the document (SX_HOST_INFLATION_BUDGET,
  // in whole MiB, rounded up); 0 for the reader's default.
  uint64_t inflationBudget = 0;
  // Threads a reader may use for the document (SX_HOST_READER_THREADS); 0: it decides.
  uint32_t readerThreads = 0;
  // Set from elsewhere (a signal handler) to cancel the job; the reader asks
  // through SX_HOST_CANCELLED. Null: the job is never cancelled.
  const std::atomic<bool> *cancel = nullptr;
};

class HostServices {
 public:
  explicit HostServices(ServiceSettings settings);
  HostServices(const HostServices &) = delete;
  HostServices &operator=(const HostServices &) = delete;
  ~HostServices() { CloseUnnamedFiles(); }

  sx_word *table() { return table_.data(); }
  // The host context given to CreateJob: its word 0 is the table.
  sx_word *context() { return context_.data(); }

  static HostServices &FromTable(sx_word *table);
  static HostServices &FromAllocator(sx_word *allocator);

  bool cancelled() const { return settings_.cancel && settings_.cancel->load(); }
  int32_t errorCode() const { return static_cast<int32_t>(table_[SX_HOST_ERROR_CODE]); }
  uint32_t targetCharset() const { return static_cast<uint32_t>(table_[SX_HOST_TARGET_CHARSET]); }

  Allocator &allocator() { return allocator_; }
  ModuleLoader &modules() { return modules_; }
  Transcoder &transcoder() { return transcoder_; }
  const ServiceSettings &settings() const { return settings_; }

  // Messages that plug-ins handed to the host (reader and converter
  // requests), and why a module did not load; at most kMaxDiagnostics.
  void AddDiagnostic(std::string message);
  const std::vector<std::string> &diagnostics() const { return diagnostics_; }
  static constexpr size_t kMaxDiagnostics = 100;

  // The heading id proposed for the anchor about to be rendered; the
  // converter's request answers with it, or with the heading's bookmark,
  // and TakeHeadingId gives (and clears) what the converter took.
  void ProposeHeadingId(std::string id) {
    proposedHeadingId_ = std::move(id);
    headingId_.clear();
  }
  const char *AnswerHeadingId(const char *bookmark);
  static constexpr size_t kMaxHeadingId = 256;
  std::string TakeHeadingId() { return std::exchange(headingId_, std::string()); }
  // The files that hold link targets, by the name id of the links to them,
  // and the file being written: a link to another file names that file.
  void setTargetFiles(std::unordered_map<int32_t, std::string> files) { targetFiles_ = std::move(files); }
  void setCurrentFile(std::string file) { currentFile_ = std::move(file); }
  const char *TargetFileOf(int32_t nameId) const {
    auto found = targetFiles_.find(nameId);
    return found == targetFiles_.end() || found->second == currentFile_ ? nullptr : found->second.c_str();
  }

  // The descriptors of files that MakeTempName made without a name, held
  // until the module has opened each as /proc/self/fd/N itself: after the
  // job has begun, or when it ends.
  void KeepUnnamedFile(int fd) { unnamedFiles_.push_back(fd); }
  void CloseUnnamedFiles();

  // Where converters' chunk events go; null when nobody listens.
  void setChunkRecorder(ChunkRecorder *recorder) { chunkRecorder_ = recorder; }
  ChunkRecorder *chunkRecorder() const { return chunkRecorder_; }

 private:
  // Word SX_HOST_WORDS holds the object, for the entries to find it.
  std::array<sx_word, SX_HOST_WORDS + 1> table_{};
  std::array<sx_word, 4> context_{};
  ServiceSettings settings_;
  Allocator allocator_;
  ModuleLoader modules_;
  Transcoder transcoder_;
  std::vector<std::string> diagnostics_;
  std::string proposedHeadingId_, headingId_;
  ChunkRecorder *chunkRecorder_ = nullptr;
  std::unordered_map<int32_t, std::string> targetFiles_;
  std::string currentFile_;
  std::vector<int> unnamedFiles_;
};

}  // namespace sectex::host

#endif
