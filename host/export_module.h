// The export module (libsectex.so), loaded once per process: its operation
// table is read-only after loading and serves every job on every thread.
#ifndef SECTEX_HOST_EXPORT_MODULE_H
#define SECTEX_HOST_EXPORT_MODULE_H

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "sectex/export.h"

namespace sectex::host {

class ExportModule {
 public:
  // Loads <directory>/libsectex.so; null with error set when it does not
  // load or lacks its entry.
  static std::unique_ptr<ExportModule> Load(const std::filesystem::path &directory, std::string &error);
  ~ExportModule();
  ExportModule(const ExportModule &) = delete;
  ExportModule &operator=(const ExportModule &) = delete;

  template <typename Fn>
  Fn Operation(int slot) const {
    return reinterpret_cast<Fn>(table_[slot]);
  }
  const std::filesystem::path &directory() const { return directory_; }

 private:
  ExportModule() = default;
  void *handle_ = nullptr;
  std::array<sx_word, SX_EXPORT_SLOTS> table_{};
  std::filesystem::path directory_;
};

// The module directory of an installation or a build tree: the first of
// <binary dir>, <binary dir>/<installed relative dir> and <binary dir>/../lib
// that holds libsectex.so, where <binary dir> is the folder of the program
// or library that contains the host library. Empty when none does.
std::filesystem::path DefaultModuleDirectory();

}  // namespace sectex::host

#endif
