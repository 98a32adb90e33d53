// Loading plug-in modules for HostServices words 3 to 5. A module asks for
// names such as "webemit.dll"; the loader maps a bare name ending in ".dll"
// to <module directory>/<stem>.so, after applying the job's aliases (so that
// "webemit.dll" can resolve to the plain-text converter). Names holding a
// slash are paths and are loaded as they stand.
#ifndef SECTEX_HOST_MODULE_LOADER_H
#define SECTEX_HOST_MODULE_LOADER_H

#include <filesystem>
#include <map>
#include <string>

namespace sectex::host {

class ModuleLoader {
 public:
  // aliases: stem to stem, e.g. {"webemit", "plainemit"}.
  ModuleLoader(std::filesystem::path directory, std::map<std::string, std::string> aliases);
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader &) = delete;
  ModuleLoader &operator=(const ModuleLoader &) = delete;

  // The file that a module name stands for.
  std::filesystem::path Resolve(const std::string &name) const;

  // A handle, or null with lastError() saying why.
  void *Load(const std::string &name);
  // An entry by name, or by ordinal N (a value below 65536) as sx_ordinal_N.
  void *Entry(void *handle, const char *entry);
  void Unload(void *handle);

  int liveModules() const { return live_; }
  const std::string &lastError() const { return lastError_; }
  const std::filesystem::path &directory() const { return directory_; }

 private:
  std::filesystem::path directory_;
  std::map<std::string, std::string> aliases_;
  int live_ = 0;
  std::string lastError_;
};

}  // namespace sectex::host

#endif
