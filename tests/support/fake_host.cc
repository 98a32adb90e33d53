/*
 * Plays the host for code under test: it fills a table of words with functions and values, lets
 * tests script the answers and records the calls. Each table function is a C wrapper that forwards
 * to FakeHostAccess, which finds the FakeHost through a word stored just behind the table.
 * Notifications carry a handle instead and go through a locked registry. Allocations pass
 * ShouldFail, then Allocate, and leave through Forget, so live blocks, bad frees and injected
 * failures can be counted. Text conversions decode to code points and encode those in the target
 * charset.
 */
#include "tests/support/fake_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace sectex::test {
namespace {

// Guards the registry and nextHandle, which hosts on different threads share. The state inside a
// host is not covered by it.
std::mutex registryMutex;
// A function-local static is built on first use, so a host created during static initialisation
// finds it ready.
std::map<uint32_t, FakeHost *> &Registry() {
  static std::map<uint32_t, FakeHost *> registry;
  return registry;
}
// Handles count up instead of being reused, so the handle of a destroyed host finds nothing.
uint32_t nextHandle = 1000;

// Lets a fake entry without a context parameter find its object. GetModuleEntry sets it on a
// successful lookup, so the latest lookup on the thread decides which fake answers.
thread_local void *currentModuleContext = nullptr;

constexpr unsigned char kFreshByte = 0xCD;  // new blocks are not zero: the module must clear them

}  // namespace

void *FakeModuleContext() { return currentModuleContext; }

// Compares first, so that destroying one fake leaves the context of another in place. Only the
// calling thread's pointer is cleared.
void ForgetFakeModuleContext(const void *context) {
  if (currentModuleContext == context) currentModuleContext = nullptr;
}

// The C-linkage entries of the table.
struct FakeHostAccess {
  static FakeHost &Of(sx_word *services) { return *FakeHost::FromServices(services); }
  // The allocator functions receive a pointer to the allocator's words inside the table, so
  // stepping back SX_HOST_ALLOCATOR words gives the table's start.
  static FakeHost &OfAllocator(sx_word *allocator) { return Of(allocator - SX_HOST_ALLOCATOR); }

  static void *Alloc(sx_word *allocator, uint32_t size) {
    FakeHost &host = OfAllocator(allocator);
    return host.ShouldFail() ? nullptr : host.Allocate(size, false);
  }
  static void Free(sx_word *allocator, void *block) {
    if (block) OfAllocator(allocator).Forget(block);
  }
  static void *Realloc(sx_word *allocator, void *block, uint32_t size) {
    FakeHost &host = OfAllocator(allocator);
    // An injected failure comes before anything is touched, so the old block stays live and the
    // caller still has to free it, as with realloc.
    if (host.ShouldFail()) return nullptr;
    // A block this host does not know is counted like a bad free, and its memory is not read.
    if (block && !host.Owns(block)) {
      ++host.badFrees_;
      return nullptr;
    }
    // The block moves on every call, even when it shrinks, so a caller that keeps using the old
    // pointer is not helped by an in-place resize. Both blocks are live during the copy and count
    // towards the peak.
    void *grown = host.Allocate(size, false);
    if (block) {
      // The old size has to be read before Forget erases it. Growing from 16 to 40 bytes copies 16
      // and leaves the other 24 at kFreshByte.
      size_t old = host.blocks_[block];
      std::memcpy(grown, block, old < size ? old : size);
      host.Forget(block);
    }
    return grown;
  }
  static void *AllocArray(sx_word *allocator, int32_t count, int32_t entrySize) {
    FakeHost &host = OfAllocator(allocator);
    if (host.ShouldFail()) return nullptr;
    if (count < 0 || entrySize < 0) return nullptr;
    // The product is formed in 64 bits: 65536 entries of 65536 bytes would wrap to 0 in 32 bits,
    // but here exceed UINT32_MAX and are refused.
    const uint64_t bytes = static_cast<uint64_t>(count) * static_cast<uint64_t>(entrySize);
    if (bytes > UINT32_MAX) return nullptr;
    return host.Allocate(bytes, true);
  }
  static char *DupString(sx_word *services, const char *text) {
    FakeHost &host = Of(services);
    // Null text returns before ShouldFail runs and so does not count as an allocation attempt.
    if (!text || host.ShouldFail()) return nullptr;
    const size_t length = std::strlen(text);
    // The copy is a tracked block like any other and counts as live until it is freed through the
    // allocator.
    char *copy = static_cast<char *>(host.Allocate(length + 1, false));
    std::memcpy(copy, text, length + 1);
    return copy;
  }
  // Changes a to z only; bytes from 0x80 up stay as they are, whatever the charset.
  static void UpperCase(sx_word *, char *text) {
    for (; text && *text; ++text)
      if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }

  static int32_t LoadModule(sx_word *services, const char *name, void **module) {
    FakeHost &host = Of(services);
    // The name is recorded first and taken back on failure, so loads_ ends up with successful
    // loads only. On failure the caller's module pointer is left unchanged.
    host.loads_.push_back(name ? name : "");
    auto found = name ? host.modules_.find(name) : host.modules_.end();
    if (host.failLoads_ || found == host.modules_.end()) {
      host.loads_.pop_back();
      return 0;
    }
    *module = &found->second;
    return 1;
  }
  static void *GetModuleEntry(sx_word *services, void *module, const char *entry) {
    FakeHost &host = Of(services);
    auto *fake = static_cast<FakeModule *>(module);
    void *address = nullptr;
    // The entry is either a name or a small number stored in the pointer itself, so this test must
    // come before it is used as a string. Lookups are recorded whether or not they succeed,
    // ordinal 3 as "#3".
    if (SX_IS_ORDINAL(entry)) {
      const auto ordinal = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry));
      host.entryLookups_.push_back("#" + std::to_string(ordinal));
      if (fake) {
        auto found = fake->ordinals.find(ordinal);
        if (found != fake->ordinals.end()) address = found->second;
      }
    } else {
      host.entryLookups_.push_back(entry);
      if (fake) {
        auto found = fake->entries.find(entry);
        if (found != fake->entries.end()) address = found->second;
      }
    }
    // A failed lookup leaves the context of the previous successful one in place.
    if (address) currentModuleContext = fake->context;
    return address;
  }
  // Only records the call; the module stays registered and can be loaded again.
  static void UnloadModule(sx_word *services, void *module) {
    FakeHost &host = Of(services);
    auto *fake = static_cast<FakeModule *>(module);
    host.unloads_.push_back(fake ? fake->name : "<null>");
  }

  // The request functions log their arguments as text and return the scripted requestAnswer_. The
  // prefix tells them apart: "1:" and "10:" for the reader, "c10:" for the converter. Pointers
  // appear as decimal addresses.
  static intptr_t ReaderRequest1(sx_word *services, void *block) {
    FakeHost &host = Of(services);
    host.requests_.push_back("1:" + std::to_string(reinterpret_cast<uintptr_t>(block)));
    return host.requestAnswer_;
  }
  static intptr_t ReaderRequest10(sx_word *services, void *data, intptr_t a, intptr_t b, intptr_t c) {
    FakeHost &host = Of(services);
    host.requests_.push_back("10:" + std::to_string(reinterpret_cast<uintptr_t>(data)) + "," +
                             std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    return host.requestAnswer_;
  }
  static intptr_t ConverterRequest10(sx_word *services, intptr_t p, intptr_t n) {
    FakeHost &host = Of(services);
    host.requests_.push_back("c10:" + std::to_string(p) + "," + std::to_string(n));
    return host.requestAnswer_;
  }

  static int32_t MakeTempName(sx_word *services, const char *prefix, char *buffer, int32_t size) {
    FakeHost &host = Of(services);
    // The prefix is recorded even when the call then fails.
    host.tempPrefixes_.push_back(prefix ? prefix : "");
    if (host.failTempNames_ || host.tempDirectory_.empty() || !buffer || size <= 0) return 0;
    std::string pattern = host.tempDirectory_ + "/" + (prefix ? prefix : "") + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // name.size() includes the terminator. The check comes before mkstemp, so a buffer that is too
    // small leaves no file behind.
    if (name.size() > static_cast<size_t>(size)) return 0;
    const int fd = mkstemp(name.data());
    if (fd < 0) return 0;
    // mkstemp has created the file, which reserves the name; the caller opens it by name, so the
    // descriptor is not needed.
    close(fd);
    std::memcpy(buffer, name.data(), name.size());
    host.tempNames_.emplace_back(name.data());
    return 1;
  }

  static int32_t FindReader(sx_word *services, sx_word *identity, char *path, int32_t pathSize, char *name,
                            int32_t nameSize, int32_t) {
    FakeHost &host = Of(services);
    ++host.findReaderCalls_;
    host.lastIdentity_ = identity;
    if (host.readerPath_.empty()) return 0;
    // Both sizes, terminators included, are checked before either copy, so a refused call leaves
    // both buffers as they were.
    if (host.readerPath_.size() + 1 > static_cast<size_t>(pathSize) ||
        host.readerEntry_.size() + 1 > static_cast<size_t>(nameSize))
      return 0;
    std::memcpy(path, host.readerPath_.c_str(), host.readerPath_.size() + 1);
    std::memcpy(name, host.readerEntry_.c_str(), host.readerEntry_.size() + 1);
    return 1;
  }

  static int32_t CountChars(sx_word *, const void *text, int32_t bytes, uint32_t charset) {
    if (bytes <= 0) return 0;
    const auto *p = static_cast<const uint8_t *>(text);
    if (charset == SX_CHARSET_UTF8) {
      int32_t count = 0;
      // Counts each byte that is not a continuation byte (10xxxxxx): C3 A9 is one character.
      for (int32_t i = 0; i < bytes; ++i)
        if ((p[i] & 0xC0) != 0x80) ++count;
      return count;
    }
    // Counts 16-bit units, so a surrogate pair is two and an odd last byte is dropped.
    if (charset == SX_CHARSET_UTF16LE || charset == SX_CHARSET_UTF16BE || charset == SX_CHARSET_UTF16LE_OUT ||
        charset == SX_CHARSET_UTF16BE_OUT)
      return bytes / 2;
    // A lead byte takes the next byte with it, unless it is the last one, which then counts alone.
    // The bytes 41 81 40 give 2. The lead range has to match IsLeadByte.
    if (charset == kFakeDoubleByte) {
      int32_t count = 0;
      for (int32_t i = 0; i < bytes; ++i, ++count)
        if (p[i] >= 0x81 && p[i] <= 0xFE && i + 1 < bytes) ++i;
      return count;
    }
    return bytes;
  }
  static int32_t IsLeadByte(sx_word *, uint32_t byte, uint32_t charset) {
    return charset == kFakeDoubleByte && byte >= 0x81 && byte <= 0xFE;
  }

  // Writes the converted bytes into the destination, or only its length.
  static int32_t Deliver(const std::string &converted, SxText *destination) {
    // Without a buffer this is a size query: it stores the length needed and succeeds.
    if (!destination->text) {
      destination->length = converted.size();
      return 1;
    }
    // On entry length is the buffer's capacity, on return the bytes written. A buffer that is too
    // small is refused untouched, and no terminator is added.
    if (destination->length < converted.size()) return 0;
    std::memcpy(destination->text, converted.data(), converted.size());
    destination->length = converted.size();
    return 1;
  }
  // Counts every conversion, including failing ones. With failConversionsFrom_ at 3, two calls
  // pass and all later ones fail; 0 turns failures off. A size query and the write after it count
  // as two.
  static bool ConversionFails(FakeHost &host) {
    ++host.conversionCalls_;
    return host.failConversionsFrom_ > 0 && host.conversionCalls_ >= host.failConversionsFrom_;
  }
  static int32_t ConvertText(sx_word *services, uint32_t sourceCharset, SxText *source, SxText *destination,
                             int32_t replacement) {
    FakeHost &host = Of(services);
    if (ConversionFails(host) || !source || !destination) return 0;
    // The source charset comes from the caller, the target from the host at the time of the call,
    // so a charset change between size query and write can change the length.
    const auto points = DecodeText(source->text, source->length, sourceCharset);
    return Deliver(EncodeText(points, host.targetCharset(), static_cast<uint32_t>(replacement)), destination);
  }
  static int32_t ConvertWide(sx_word *services, SxText *source, SxText *destination, int32_t replacement,
                             int32_t flag) {
    FakeHost &host = Of(services);
    if (ConversionFails(host) || !source || !destination) return 0;
    // The flag marks 16-bit text in the other byte order.
    const auto points =
        DecodeText(source->text, source->length, flag ? SX_CHARSET_UTF16BE : SX_CHARSET_UTF16LE);
    return Deliver(EncodeText(points, host.targetCharset(), static_cast<uint32_t>(replacement)), destination);
  }
  static void DetectCharset(sx_word *services, intptr_t) {
    FakeHost &host = Of(services);
    ++host.detectCalls_;
    // The old target has to be recorded before the next line overwrites it.
    host.targetsSeenByDetect_.push_back(host.targetCharset());
    host.SetTargetCharset(host.detectedCharset_);
  }

  // The window argument is read as the host's table, so callers must pass that pointer. Each
  // message is recorded, but only the image directory request with param 4 gets an answer.
  static int32_t Window(void *window, uint32_t message, uintptr_t param, void *buffer) {
    FakeHost &host = Of(static_cast<sx_word *>(window));
    host.windowCalls_.push_back({message, param});
    if (message != SX_WINDOW_IMAGE_DIRECTORY || param != 4 || !buffer) return 0;
    auto *bytes = static_cast<uint8_t *>(buffer);
    // The first word holds 4093; the 4096 bytes after it take the path.
    if (host.imageDirectory_.size() + 1 > 4096) return 0;
    std::memcpy(bytes + 4, host.imageDirectory_.c_str(), host.imageDirectory_.size() + 1);
    return 1;
  }

  // Finds the host by handle, since no table is passed. An unknown handle answers 0 and is
  // recorded nowhere.
  static intptr_t Notify(uint32_t handle, int32_t code, int32_t zero, intptr_t value) {
    FakeHost *host = FakeHost::FromHandle(handle);
    if (!host) return 0;
    host->notifications_.push_back({code, zero, value});
    switch (code) {
      case SX_NOTIFY_OUTPUT_STREAM: {
        if (host->outputStreams_.empty()) return 0;
        // Hands out the streams in order and then repeats the last one: with two streams A and B,
        // the calls get A, B, B, B.
        size_t index = host->nextOutputStream_;
        if (index >= host->outputStreams_.size())
          index = host->outputStreams_.size() - 1;
        else
          ++host->nextOutputStream_;
        return reinterpret_cast<intptr_t>(host->outputStreams_[index]);
      }
      // Answers 1 to continue and 0 to cancel. With cancelProgressFrom_ at 3, the first two
      // reports get 1, the third and all later ones 0; at 0 nothing is cancelled.
      case SX_NOTIFY_PROGRESS:
        ++host->progressReports_;
        return host->cancelProgressFrom_ > 0 && host->progressReports_ >= host->cancelProgressFrom_ ? 0 : 1;
      default:
        return 1;
    }
  }
};

extern "C" {
// Static member functions cannot have C linkage, so the table points to these wrappers, each of
// which only forwards its arguments.
static void *FakeAlloc(sx_word *a, uint32_t size) { return FakeHostAccess::Alloc(a, size); }
static void FakeFree(sx_word *a, void *block) { FakeHostAccess::Free(a, block); }
static void *FakeRealloc(sx_word *a, void *block, uint32_t size) {
  return FakeHostAccess::Realloc(a, block, size);
}
static void *FakeAllocArray(sx_word *a, int32_t count, int32_t size) {
  return FakeHostAccess::AllocArray(a, count, size);
}
static char *FakeDupString(sx_word *s, const char *text) { return FakeHostAccess::DupString(s, text); }
static void FakeUpperCase(sx_word *s, char *text) { FakeHostAccess::UpperCase(s, text); }
static int32_t FakeLoadModule(sx_word *s, const char *name, void **module) {
  return FakeHostAccess::LoadModule(s, name, module);
}
static void *FakeGetModuleEntry(sx_word *s, void *module, const char *entry) {
  return FakeHostAccess::GetModuleEntry(s, module, entry);
}
static void FakeUnloadModule(sx_word *s, void *module) { FakeHostAccess::UnloadModule(s, module); }
static intptr_t FakeReaderRequest1(sx_word *s, void *block) {
  return FakeHostAccess::ReaderRequest1(s, block);
}
static intptr_t FakeReaderRequest10(sx_word *s, void *data, intptr_t a, intptr_t b, intptr_t c) {
  return FakeHostAccess::ReaderRequest10(s, data, a, b, c);
}
static intptr_t FakeConverterRequest10(sx_word *s, intptr_t p, intptr_t n) {
  return FakeHostAccess::ConverterRequest10(s, p, n);
}
static int32_t FakeMakeTempName(sx_word *s, const char *prefix, char *buffer, int32_t size) {
  return FakeHostAccess::MakeTempName(s, prefix, buffer, size);
}
static int32_t FakeFindReader(sx_word *s, sx_word *identity, char *path, int32_t pathSize, char *name,
                              int32_t nameSize, int32_t zero) {
  return FakeHostAccess::FindReader(s, identity, path, pathSize, name, nameSize, zero);
}
static int32_t FakeCountChars(sx_word *s, const void *text, int32_t bytes, uint32_t charset) {
  return FakeHostAccess::CountChars(s, text, bytes, charset);
}
static int32_t FakeIsLeadByte(sx_word *s, uint32_t byte, uint32_t charset) {
  return FakeHostAccess::IsLeadByte(s, byte, charset);
}
static int32_t FakeConvertText(sx_word *s, uint32_t charset, SxText *source, SxText *destination,
                               int32_t replacement) {
  return FakeHostAccess::ConvertText(s, charset, source, destination, replacement);
}
static int32_t FakeConvertWide(sx_word *s, SxText *source, SxText *destination, int32_t replacement,
                               int32_t flag) {
  return FakeHostAccess::ConvertWide(s, source, destination, replacement, flag);
}
static void FakeDetectCharset(sx_word *s, intptr_t zero) { FakeHostAccess::DetectCharset(s, zero); }
static int32_t FakeWindow(void *window, uint32_t message, uintptr_t param, void *buffer) {
  return FakeHostAccess::Window(window, message, param, buffer);
}
static intptr_t FakeNotify(uint32_t handle, int32_t code, int32_t zero, intptr_t value) {
  return FakeHostAccess::Notify(handle, code, zero, value);
}
}

namespace {
// Stores a function pointer as a table word; the caller casts it back to the matching type, so
// each wrapper's signature must fit its slot.
template <typename Fn>
sx_word Word(Fn fn) {
  return reinterpret_cast<sx_word>(fn);
}
}  // namespace

// The vector has one word more than the table, and that word holds this for FromServices. Slots
// not filled below stay 0.
FakeHost::FakeHost() : services_(SX_HOST_WORDS + 1, 0) {
  services_[SX_HOST_WORDS] = reinterpret_cast<sx_word>(this);
  services_[SX_HOST_LOAD_MODULE] = Word(FakeLoadModule);
  services_[SX_HOST_GET_MODULE_ENTRY] = Word(FakeGetModuleEntry);
  services_[SX_HOST_UNLOAD_MODULE] = Word(FakeUnloadModule);
  services_[SX_HOST_READER_REQUEST1] = Word(FakeReaderRequest1);
  services_[SX_HOST_MAKE_TEMP_NAME] = Word(FakeMakeTempName);
  services_[SX_HOST_ALLOC] = Word(FakeAlloc);
  services_[SX_HOST_FREE] = Word(FakeFree);
  services_[SX_HOST_REALLOC] = Word(FakeRealloc);
  services_[SX_HOST_ALLOC_ARRAY] = Word(FakeAllocArray);
  services_[SX_HOST_FIND_READER] = Word(FakeFindReader);
  services_[SX_HOST_DUP_STRING] = Word(FakeDupString);
  services_[SX_HOST_UPPER_CASE] = Word(FakeUpperCase);
  services_[SX_HOST_COUNT_CHARS] = Word(FakeCountChars);
  services_[SX_HOST_READER_REQUEST10] = Word(FakeReaderRequest10);
  services_[SX_HOST_CONVERTER_REQUEST10] = Word(FakeConverterRequest10);
  services_[SX_HOST_CONVERT_WIDE] = Word(FakeConvertWide);
  services_[SX_HOST_CONVERT_TEXT] = Word(FakeConvertText);
  services_[SX_HOST_IS_LEAD_BYTE] = Word(FakeIsLeadByte);
  services_[SX_HOST_DETECT_CHARSET] = Word(FakeDetectCharset);
  // This slot holds a value, not a function: output is UTF-8 until the target charset is changed.
  services_[SX_HOST_TARGET_CHARSET] = SX_CHARSET_UTF8;
  // This address points into services_, so the vector must not be resized afterwards.
  context_[0] = reinterpret_cast<sx_word>(services_.data());

  // A private folder for MakeTempName; without one, MakeTempName fails.
  const char *base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/sectex-test-XXXXXX";
  std::vector<char> name(dir.begin(), dir.end());
  name.push_back('\0');
  // mkdtemp replaces the X characters in place, which is why it gets a writable copy.
  if (mkdtemp(name.data())) tempDirectory_ = name.data();

  // Registration comes last, so a handle cannot lead to a host that is still being set up.
  std::lock_guard<std::mutex> lock(registryMutex);
  handle_ = nextHandle++;
  Registry()[handle_] = this;
}

FakeHost::~FakeHost() {
  {
    // The host leaves the registry before anything is torn down, so no later lookup can find it.
    // The inner scope releases the lock before the slower cleanup.
    std::lock_guard<std::mutex> lock(registryMutex);
    Registry().erase(handle_);
  }
  // The thread's context may belong to a module registered here and should not outlast it.
  for (auto &entry : modules_) ForgetFakeModuleContext(entry.second.context);
  // Blocks the tested code left live are released here, so a leak it caused does not also become
  // one of the test process.
  for (auto &entry : blocks_) std::free(entry.first);
  if (!tempDirectory_.empty()) {
    // With an error code remove_all reports a failed removal there instead of throwing, which in a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(tempDirectory_, ignored);
  }
}

SxHostNotifyFn FakeHost::notify() { return FakeNotify; }

// The pointer must be the start of a table built by the constructor; any other address would read
// an unrelated word.
FakeHost *FakeHost::FromServices(const sx_word *services) {
  return reinterpret_cast<FakeHost *>(services[SX_HOST_WORDS]);
}

// The lock covers the lookup only, so the host has to outlive the caller's use of the pointer.
FakeHost *FakeHost::FromHandle(uint32_t handle) {
  std::lock_guard<std::mutex> lock(registryMutex);
  auto found = Registry().find(handle);
  return found == Registry().end() ? nullptr : found->second;
}

void *FakeHost::Allocate(size_t size, bool zero) {
  // A size of 0 still gets a block with its own address, so null keeps meaning failure. It is
  // tracked with 0 bytes.
  void *block = std::malloc(size ? size : 1);
  // Real memory exhaustion stops the test, so it cannot be mistaken for an injected failure.
  if (!block) std::abort();
  std::memset(block, zero ? 0 : kFreshByte, size);
  blocks_[block] = size;
  liveBytes_ += size;
  if (liveBytes_ > peakBytes_) peakBytes_ = liveBytes_;
  return block;
}

// Attempts count from 1. With failAt_ at 3 only the third is refused; with failFrom_ at 3 the
// third and all after it. Each call counts as an attempt, so callers must ask once per request.
bool FakeHost::ShouldFail() {
  ++attempts_;
  const bool fail = (failAt_ > 0 && attempts_ == failAt_) || (failFrom_ > 0 && attempts_ >= failFrom_);
  if (fail) ++failed_;
  return fail;
}

void FakeHost::Forget(void *block) {
  auto found = blocks_.find(block);
  // A pointer that is not a live block is only counted and never reaches free, so the test can go
  // on and report it.
  if (found == blocks_.end()) {
    ++badFrees_;
    return;
  }
  liveBytes_ -= found->second;
  blocks_.erase(found);
  std::free(block);
}

FakeModule &FakeHost::RegisterModule(const std::string &name) {
  // Creates the module or returns the one already registered, so a second call with the same name
  // keeps the earlier entries.
  FakeModule &module = modules_[name];
  module.name = name;
  return module;
}

// With an empty path FindReader reports that no reader was found.
void FakeHost::SetReader(const std::string &path, const std::string &entry) {
  readerPath_ = path;
  readerEntry_ = entry;
}

void FakeHost::SetImageDirectory(const std::string &dir) {
  imageDirectory_ = dir;
  // The window slot is filled only here; until then it stays 0.
  services_[SX_HOST_WINDOW] = Word(FakeWindow);
}

std::vector<NotifyCall> FakeHost::notificationsOf(int32_t code) const {
  std::vector<NotifyCall> calls;
  for (const NotifyCall &call : notifications_)
    if (call.code == code) calls.push_back(call);
  return calls;
}

std::vector<uint32_t> DecodeText(const void *text, size_t bytes, uint32_t charset) {
  std::vector<uint32_t> points;
  const auto *p = static_cast<const uint8_t *>(text);
  switch (charset) {
    case SX_CHARSET_UTF16LE:
    case SX_CHARSET_UTF16LE_OUT:
    case SX_CHARSET_UTF16BE:
    case SX_CHARSET_UTF16BE_OUT: {
      const bool big = charset == SX_CHARSET_UTF16BE || charset == SX_CHARSET_UTF16BE_OUT;
      // Reads whole units, so an odd last byte is dropped.
      for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint32_t unit = big ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8);
        // A high surrogate joins the next unit only if that is a low one: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is passed on
        // unchanged.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes) {
          uint32_t low = big ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 2] | p[i + 3] << 8);
          if (low >= 0xDC00 && low < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
          }
        }
        points.push_back(unit);
      }
      return points;
    }
    case kFakeLatin1:
      for (size_t i = 0; i < bytes; ++i) points.push_back(p[i]);
      return points;
    default:  // UTF-8, and 0 / 95 / kFakeDoubleByte read as UTF-8
      for (size_t i = 0; i < bytes;) {
        const uint8_t lead = p[i];
        // The lead byte tells how many bytes follow; -1 marks a continuation byte with no lead
        // before it.
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        // A stray continuation byte or a sequence cut off by the end becomes U+FFFD, and decoding
        // resumes one byte later, so the loop always advances.
        if (extra < 0 || (extra > 0 && i + extra >= bytes)) {
          points.push_back(0xFFFD);
          ++i;
          continue;
        }
        // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // following bytes. E2 82 AC starts with 2, then becomes 0x82, then 0x20AC.
        uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) point = point << 6 | (p[i + k] & 0x3F);
        points.push_back(point);
        i += 1 + extra;
      }
      return points;
  }
}

// The inverse of DecodeText for the same charset numbers. Only the Latin-1 branch uses the
// replacement, as the other encodings have a form for each decoded code point.
std::string EncodeText(const std::vector<uint32_t> &codePoints, uint32_t charset, uint32_t replacement) {
  std::string out;
  auto put16 = [&](uint32_t unit, bool big) {
    out.push_back(static_cast<char>(big ? unit >> 8 : unit & 0xFF));
    out.push_back(static_cast<char>(big ? unit & 0xFF : unit >> 8));
  };
  for (uint32_t point : codePoints) {
    switch (charset) {
      case SX_CHARSET_UTF16LE:
      case SX_CHARSET_UTF16LE_OUT:
      case SX_CHARSET_UTF16BE:
      case SX_CHARSET_UTF16BE_OUT: {
        const bool big = charset == SX_CHARSET_UTF16BE || charset == SX_CHARSET_UTF16BE_OUT;
        // Splits a code point above 0xFFFF into a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
        // whose upper bits give D83D and lower ten bits DE00.
        if (point >= 0x10000) {
          put16(0xD800 + ((point - 0x10000) >> 10), big);
          put16(0xDC00 + ((point - 0x10000) & 0x3FF), big);
        } else {
          put16(point, big);
        }
        break;
      }
      case kFakeLatin1:
        out.push_back(static_cast<char>(point <= 0xFF ? point : replacement));
        break;
      // Other charsets are written as UTF-8, matching the default in DecodeText. Each following
      // byte takes six bits: 0x20AC becomes E2 82 AC.
      default:
        if (point < 0x80) {
          out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
          out.push_back(static_cast<char>(0xC0 | point >> 6));
          out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
          out.push_back(static_cast<char>(0xE0 | point >> 12));
          out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xF0 | point >> 18));
          out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
  }
  return out;
}

}  // namespace sectex::test
