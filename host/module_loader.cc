/*
 * Turns module names into shared library files, opens them with dlopen and looks up their entries
 * by name or ordinal. Load gives the handle that Entry and Unload take, and a failed Load leaves
 * its reason in lastError_.
 */
#include "host/module_loader.h"

#include <dlfcn.h>

#include <cstdint>
#include <string_view>

#include "sectex/base.h"

namespace sectex::host {
namespace {

bool EndsWithDll(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  // Setting bit 0x20 folds an ASCII capital to its small letter ('D' 0x44 becomes 0x64), so ".DLL"
  // and ".Dll" match too.
  return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

}  // namespace

ModuleLoader::ModuleLoader(std::filesystem::path directory, std::map<std::string, std::string> aliases)
    : directory_(std::move(directory)), aliases_(std::move(aliases)) {}

ModuleLoader::~ModuleLoader() = default;

std::filesystem::path ModuleLoader::Resolve(const std::string &name) const {
  if (name.find('/') != std::string::npos) return name;
  std::string file = name;
  if (EndsWithDll(name)) {
    // Aliases apply to the bare stem and only to ".dll" names: with webemit aliased to plainemit,
    // "webemit.dll" gives plainemit.so, while "webemit.so" is taken from the directory unchanged.
    std::string stem = name.substr(0, name.size() - 4);
    auto alias = aliases_.find(stem);
    if (alias != aliases_.end()) stem = alias->second;
    file = stem + ".so";
  }
  return directory_ / file;
}

void *ModuleLoader::Load(const std::string &name) {
  if (name.empty()) {
    lastError_ = "empty module name";
    return nullptr;
  }
  const std::filesystem::path path = Resolve(name);
  // Plug-ins stay mapped after their last job: the next job, one per
  // document in a batch, then finds them loaded instead of mapping and
  // relocating them again, and no unmapping stalls the other threads.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char *why = dlerror();
    lastError_ = why ? why : "cannot load " + path.string();
    return nullptr;
  }
  // Counts successful loads, not distinct modules: loading one module twice adds two and needs two
  // calls of Unload.
  ++live_;
  return handle;
}

void *ModuleLoader::Entry(void *handle, const char *entry) {
  if (!handle || !entry) return nullptr;
  // Must come before the lookup by name, since dlsym would follow the small number as a pointer.
  // Ordinal 12 becomes "sx_ordinal_12".
  if (SX_IS_ORDINAL(entry)) {
    const std::string symbol = "sx_ordinal_" + std::to_string(reinterpret_cast<uintptr_t>(entry));
    return dlsym(handle, symbol.c_str());
  }
  return dlsym(handle, entry);
}

void ModuleLoader::Unload(void *handle) {
  if (!handle) return;
  if (dlclose(handle) == 0) --live_;
}

}  // namespace sectex::host
