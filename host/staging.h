// Output is written under a temporary name and moved into place only when
// the whole conversion succeeded, so a failure leaves nothing half-written.
#ifndef SECTEX_HOST_STAGING_H
#define SECTEX_HOST_STAGING_H

#include <filesystem>
#include <string>
#include <vector>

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
  // system. A target that is a symlink is followed. False with error set
  // when it cannot be made.
  bool Create(const std::filesystem::path &target, std::string &error);
  const std::filesystem::path &path() const { return path_; }
  // The target with its symlinks followed.
  const std::filesystem::path &target() const { return target_; }

  // Moves everything staged into target, all or nothing. A missing target
  // becomes the staged folder by one rename. Into an existing target (also
  // one that a concurrent conversion made first) each staged file replaces
  // the file of its name, folders merge, and the files that the target's
  // old sections.json lists as its conversion's and this one does not
  // write are removed; a failure puts back everything moved so far.
  // Commits into one folder take turns.
  bool Commit(std::string &error);
  // Moves the staged file `name` to destination, replacing a file there.
  bool CommitFile(const std::filesystem::path &name, const std::filesystem::path &destination,
                  std::string &error);
  void Discard();

 private:
  bool Merge(std::string &error);

  std::filesystem::path target_;
  std::filesystem::path path_;
};

// path with the symlinks of its last component followed (to a target that
// need not exist).
std::filesystem::path FollowSymlinks(const std::filesystem::path &path);

// The files that folder/sections.json lists as made by its conversion (the
// index, the section files and the images), relative to folder; only plain
// names inside the folder count. None when there is no such file.
std::vector<std::filesystem::path> EarlierOutputFiles(const std::filesystem::path &folder);

}  // namespace sectex::host

#endif
