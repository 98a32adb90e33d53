// A per-test host: the HostServices table, its host context and HostNotify,
// with a counting allocator, in-process fake modules and simple, deterministic
// charset services. Every entry is a C-linkage function that finds its
// FakeHost through the table (word SX_HOST_WORDS holds the FakeHost address)
// or, for HostNotify, through the host handle.
#ifndef SECTEX_TESTS_SUPPORT_FAKE_HOST_H
#define SECTEX_TESTS_SUPPORT_FAKE_HOST_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "sectex/export.h"
#include "sectex/host.h"

namespace sectex::test {

// Charset numbers of the fake host beside those of base.h.
inline constexpr uint32_t kFakeLatin1 = 2;      // one byte per character, U+0000..U+00FF
inline constexpr uint32_t kFakeDoubleByte = 3;  // bytes 0x81..0xFE lead a two-byte character

// A module that LoadModule hands out: entries by name and by ordinal, and a
// context that the module's entries read back with FakeModuleContext().
struct FakeModule {
  std::string name;
  std::map<std::string, void *> entries;
  std::map<uint32_t, void *> ordinals;
  void *context = nullptr;
};

// The context of the module whose entry GetModuleEntry handed out last on
// this thread; the fake modules' entries use it to find their object.
void *FakeModuleContext();
// Clears that context when it is this one; the fakes call it as they go.
void ForgetFakeModuleContext(const void *context);

struct NotifyCall {
  int32_t code;
  int32_t zero;
  intptr_t value;
};

struct WindowCall {
  uint32_t message;
  uintptr_t param;
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost &) = delete;
  FakeHost &operator=(const FakeHost &) = delete;

  // What CreateJob takes: the handle, the host context and HostNotify.
  uint32_t handle() const { return handle_; }
  sx_word *context() { return context_; }
  static SxHostNotifyFn notify();
  sx_word *services() { return services_.data(); }
  static FakeHost *FromServices(const sx_word *services);
  static FakeHost *FromHandle(uint32_t handle);

  // Data words.
  void SetErrorCode(int32_t code) { services_[SX_HOST_ERROR_CODE] = static_cast<uint32_t>(code); }
  int32_t errorCode() const { return static_cast<int32_t>(services_[SX_HOST_ERROR_CODE]); }
  void SetTargetCharset(uint32_t charset) { services_[SX_HOST_TARGET_CHARSET] = charset; }
  uint32_t targetCharset() const { return static_cast<uint32_t>(services_[SX_HOST_TARGET_CHARSET]); }
  void SetDefaultCharset(uint32_t charset) { services_[SX_HOST_DEFAULT_CHARSET] = charset; }
  // Removes a service: its word becomes 0.
  void ClearEntry(int word) { services_[word] = 0; }

  // --- allocator -------------------------------------------------------
  // Attempts count Alloc, Realloc, AllocArray and DupString calls from 1.
  void FailAllocation(int64_t n) {
    failAt_ = n;
    failFrom_ = 0;
  }  // only the nth
  void FailAllocationsFrom(int64_t n) {
    failFrom_ = n;
    failAt_ = 0;
  }  // the nth and all later
  void StopFailing() { failAt_ = failFrom_ = 0; }
  int64_t allocationAttempts() const { return attempts_; }
  int64_t failedAllocations() const { return failed_; }
  size_t liveBlocks() const { return blocks_.size(); }
  uint64_t liveBytes() const { return liveBytes_; }
  uint64_t peakBytes() const { return peakBytes_; }
  // Frees of blocks this allocator did not hand out (or freed twice).
  int64_t badFrees() const { return badFrees_; }
  bool Owns(const void *block) const { return blocks_.count(const_cast<void *>(block)) != 0; }

  // --- modules ---------------------------------------------------------
  // Registers a module that LoadModule finds by this exact name or path.
  FakeModule &RegisterModule(const std::string &name);
  void FailLoads(bool fail) { failLoads_ = fail; }
  const std::vector<std::string> &loads() const { return loads_; }
  const std::vector<std::string> &unloads() const { return unloads_; }
  // Entry lookups in order: "name" or "#26".
  const std::vector<std::string> &entryLookups() const { return entryLookups_; }
  int liveModules() const { return static_cast<int>(loads_.size() - unloads_.size()); }

  // --- FindReader ------------------------------------------------------
  void SetReader(const std::string &path, const std::string &entry);
  void ClearReader() { readerPath_.clear(); }
  int findReaderCalls() const { return findReaderCalls_; }
  const sx_word *lastIdentity() const { return lastIdentity_; }

  // --- MakeTempName ----------------------------------------------------
  void FailTempNames(bool fail) { failTempNames_ = fail; }
  const std::vector<std::string> &tempNames() const { return tempNames_; }
  const std::vector<std::string> &tempPrefixes() const { return tempPrefixes_; }
  const std::string &tempDirectory() const { return tempDirectory_; }

  // --- charsets --------------------------------------------------------
  // DetectCharset leaves this in hostTargetCharset (65 unless set).
  void SetDetectedCharset(uint32_t charset) { detectedCharset_ = charset; }
  int detectCalls() const { return detectCalls_; }
  // hostTargetCharset as DetectCharset found it, per call.
  const std::vector<uint32_t> &targetsSeenByDetect() const { return targetsSeenByDetect_; }
  // 0: conversions work; n > 0: the nth ConvertText/ConvertWide call and later fail.
  void FailConversionsFrom(int n) { failConversionsFrom_ = n; }
  int conversionCalls() const { return conversionCalls_; }

  // --- requests passed through to the host -----------------------------
  void SetRequestAnswer(intptr_t answer) { requestAnswer_ = answer; }
  // "1:<block>", "10:<data>,a,b,c", "c10:p,n" in order of arrival.
  const std::vector<std::string> &requests() const { return requests_; }

  // --- host window -----------------------------------------------------
  // Installs a window function answering the image-directory message with dir.
  void SetImageDirectory(const std::string &dir);
  const std::vector<WindowCall> &windowCalls() const { return windowCalls_; }

  // --- HostNotify ------------------------------------------------------
  const std::vector<NotifyCall> &notifications() const { return notifications_; }
  std::vector<NotifyCall> notificationsOf(int32_t code) const;
  // The nth progress report (from 1) and all later ones answer 0 (cancel).
  void CancelProgressFrom(int n) { cancelProgressFrom_ = n; }
  // NOTIFY_OUTPUT_STREAM answers these in turn, then the last one again (0 if none).
  void QueueOutputStream(sx_word *stream) { outputStreams_.push_back(stream); }

 private:
  friend struct FakeHostAccess;

  void *Allocate(size_t size, bool zero);
  bool ShouldFail();
  void Forget(void *block);

  std::vector<sx_word> services_;
  sx_word context_[4] = {};
  uint32_t handle_ = 0;

  std::unordered_map<void *, size_t> blocks_;
  uint64_t liveBytes_ = 0, peakBytes_ = 0;
  int64_t attempts_ = 0, failed_ = 0, badFrees_ = 0, failAt_ = 0, failFrom_ = 0;

  std::map<std::string, FakeModule> modules_;
  bool failLoads_ = false;
  std::vector<std::string> loads_, unloads_, entryLookups_;

  std::string readerPath_, readerEntry_;
  int findReaderCalls_ = 0;
  const sx_word *lastIdentity_ = nullptr;

  bool failTempNames_ = false;
  std::string tempDirectory_;
  std::vector<std::string> tempNames_, tempPrefixes_;

  uint32_t detectedCharset_ = SX_CHARSET_UTF8;
  int detectCalls_ = 0;
  std::vector<uint32_t> targetsSeenByDetect_;
  int failConversionsFrom_ = 0, conversionCalls_ = 0;

  intptr_t requestAnswer_ = 0;
  std::vector<std::string> requests_;

  std::string imageDirectory_;
  std::vector<WindowCall> windowCalls_;

  std::vector<NotifyCall> notifications_;
  int progressReports_ = 0, cancelProgressFrom_ = 0;
  std::vector<sx_word *> outputStreams_;
  size_t nextOutputStream_ = 0;
};

// The fake's conversions, also usable on their own: decode text of a
// charset into code points and encode code points into a charset.
std::vector<uint32_t> DecodeText(const void *text, size_t bytes, uint32_t charset);
std::string EncodeText(const std::vector<uint32_t> &codePoints, uint32_t charset, uint32_t replacement);

}  // namespace sectex::test

#endif
