// Output is written under a temporary name and moved into place only when
// the whole conversion succeeded, so a failure leaves nothing half-written.
#ifndef SECTEX_HOST_STAGING_H
#define SECTEX_HOST_STAGING_H

#include <filesystem>
#include <string>

namespace sectex::host {

class StagingDirectory {
 public:
  StagingDirectory() = default;
  // Removes the staging directory and all in it unless committed.
  ~StagingDirectory();
  StagingDirectory(const StagingDirectory &) = delete;
  StagingDirectory &operator=(const StagingDirectory &) = delete;

  // A fresh directory (mode 0700) inside target when it exists, else beside
  // it (creating the parents), so that the commit is a rename on one file
  // system. False with error set when it cannot be made.
  bool Create(const std::filesystem::path &target, std::string &error);
  const std::filesystem::path &path() const { return path_; }

  // Moves everything staged into target (created when missing; staged files
  // replace existing ones, folders merge).
  bool Commit(std::string &error);
  void Discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path path_;
};

}  // namespace sectex::host

#endif
