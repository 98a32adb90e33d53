// Words 3 to 5 (modules) and 67 (FindReader).
#include <cstring>
#include <string>

#include "host/host_services.h"
#include "host/reader_lookup.h"
#include "host/service_entries.h"
#include "sectex/export.h"

namespace sectex::host {
namespace {

// Copies all or nothing: a buffer of 10 takes at most 9 characters plus the terminator, and a
// longer text leaves it untouched rather than cut short.
bool CopyOut(const std::string &text, char *buffer, int32_t size) {
  if (!buffer || size <= 0 || text.size() >= static_cast<size_t>(size)) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

extern "C" {

static int32_t HostLoadModule(sx_word *services, const char *name, void **module) {
  if (!module) return 0;
  *module = nullptr;
  if (!name) return 0;
  try {
    HostServices &host = HostServices::FromTable(services);
    *module = host.modules().Load(name);
    // The loader keeps only its latest error, so the reason is put into the session's diagnostics
    // before another load can replace it.
    if (!*module) host.AddDiagnostic("module " + std::string(name) + ": " + host.modules().lastError());
    return *module ? 1 : 0;
  } catch (...) {
    // The callers come in through a C function pointer, so no exception may leave. *module is
    // still null here, because it is assigned only once Load has returned.
    return 0;
  }
}

static void *HostGetModuleEntry(sx_word *services, void *module, const char *entry) {
  try {
    // The entry may be an ordinal held in the pointer rather than the address of a string, so it
    // must not be read as text here.
    return HostServices::FromTable(services).modules().Entry(module, entry);
  } catch (...) {
    return nullptr;
  }
}

static void HostUnloadModule(sx_word *services, void *module) {
  HostServices::FromTable(services).modules().Unload(module);
}

// The format is word 3 of the identity, which the host detected from the
// input stream's first bytes when it opened the document (JobInput).
static int32_t HostFindReader(sx_word *services, sx_word *identity, char *path, int32_t pathSize, char *name,
                              int32_t nameSize, int32_t) {
  if (!identity) return 0;
  try {
    HostServices &host = HostServices::FromTable(services);
    const auto format = static_cast<uint32_t>(identity[SX_IDENTITY_FORMAT]);
    ReaderChoice choice;
    // The lookup gets the loader's directory, the one bare module names resolve against.
    if (!ReaderFor(format, host.modules().directory(), choice)) return 0;
    // The path is copied first, so when only the name does not fit, the result is 0 although the
    // path buffer has been filled. Callers must go by the result, not by the buffers.
    return CopyOut(choice.modulePath, path, pathSize) && CopyOut(choice.entryName, name, nameSize) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"

void InstallModuleEntries(sx_word *table) {
  table[SX_HOST_LOAD_MODULE] = reinterpret_cast<sx_word>(HostLoadModule);
  table[SX_HOST_GET_MODULE_ENTRY] = reinterpret_cast<sx_word>(HostGetModuleEntry);
  table[SX_HOST_UNLOAD_MODULE] = reinterpret_cast<sx_word>(HostUnloadModule);
  table[SX_HOST_FIND_READER] = reinterpret_cast<sx_word>(HostFindReader);
}

}  // namespace sectex::host
