/*
 * Finds the export library on disk, loads it and lets it fill the module's interface table.
 * DefaultModuleDirectory searches relative to the binary that contains this code, and its result
 * can serve as the directory for Load. A loaded module owns the library handle until it is
 * destroyed.
 */
#include "host/export_module.h"

#include <dlfcn.h>

#include <system_error>

namespace sectex::host {
namespace {

constexpr const char *kModuleFile = "libsectex.so";

// Set by the build: the module directory relative to the installed program.
#ifndef SECTEX_INSTALLED_MODULE_RELDIR
#define SECTEX_INSTALLED_MODULE_RELDIR "../lib/sectex"
#endif

std::filesystem::path BinaryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&DefaultModuleDirectory), &info) == 0 || !info.dli_fname) return {};
  std::error_code error;
  std::filesystem::path binary = std::filesystem::canonical(info.dli_fname, error);
  // The name from dladdr can be one that does not resolve from the current folder, such as a bare
  // program name; the kernel's link still leads to the running executable.
  if (error) binary = std::filesystem::canonical("/proc/self/exe", error);
  return error ? std::filesystem::path() : binary.parent_path();
}

}  // namespace

std::unique_ptr<ExportModule> ExportModule::Load(const std::filesystem::path &directory, std::string &error) {
  const std::filesystem::path path = directory / kModuleFile;
  // RTLD_NOW makes an unresolved function fail here with a message instead of at its first call.
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears its message when read, so it is called once and kept.
    const char *why = dlerror();
    error = why ? why : "cannot load " + path.string();
    return nullptr;
  }
  auto getInterface = reinterpret_cast<SxGetInterfaceFn>(dlsym(handle, "QLXSAGetInterface"));
  if (!getInterface) {
    error = path.string() + " has no QLXSAGetInterface";
    dlclose(handle);
    return nullptr;
  }
  std::unique_ptr<ExportModule> module(new ExportModule());
  // From here the destructor closes the library; the failure path above had to do so itself.
  module->handle_ = handle;
  module->directory_ = directory;
  getInterface(module->table_.data());
  return module;
}

ExportModule::~ExportModule() {
  // Closing can unmap the library, so pointers into it must not be used afterwards.
  if (handle_) dlclose(handle_);
}

std::filesystem::path DefaultModuleDirectory() {
  const std::filesystem::path binary = BinaryDirectory();
  if (binary.empty()) return {};
  // The first folder that holds the library wins, so one beside the binary takes precedence over
  // an installed one.
  for (const std::filesystem::path &candidate :
       {binary, binary / SECTEX_INSTALLED_MODULE_RELDIR, binary / ".." / "lib"}) {
    std::error_code error;
    if (std::filesystem::exists(candidate / kModuleFile, error)) {
      return std::filesystem::weakly_canonical(candidate, error);
    }
  }
  return {};
}

}  // namespace sectex::host
