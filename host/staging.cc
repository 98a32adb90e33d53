/*
 * Builds output in a temporary folder and brings it into place by renames. Create makes the
 * folder, the caller fills it, and Commit or CommitFile moves the result out; whatever remains is
 * deleted by Discard, at the latest in the destructor. A missing target folder is taken over
 * whole. An existing one is merged under a lock, with the earlier sections.json telling which old
 * files to remove and a log that undoes the moves on failure.
 */
#include "host/staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace sectex::host {
namespace {

namespace fs = std::filesystem;

constexpr const char *kSectionsJson = "sections.json";
constexpr const char *kReplaced = ".replaced";
constexpr int kMaxSymlinks = 40;

// A name that sections.json may list: relative, inside the folder, without
// "." or ".." parts.
bool IsPlainRelative(const fs::path &path) {
  if (path.empty() || path.is_absolute()) return false;
  for (const fs::path &part : path) {
    // An empty part comes from a trailing slash, as in images/, which names a folder and not a
    // file.
    if (part == "." || part == ".." || part.empty()) return false;
  }
  return true;
}

// An exclusive lock on a folder for as long as the object lives.
class FolderLock {
 public:
  explicit FolderLock(const fs::path &folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      // Waits until another holder lets go; a signal may end the wait early, so EINTR alone is
      // retried.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock &) = delete;
  FolderLock &operator=(const FolderLock &) = delete;

 private:
  int fd_;
};

// The renames and folders of a merge, undone in reverse on failure.
class MoveLog {
 public:
  ~MoveLog() {
    if (committed_) return;
    // Newest move first: a new a.html has to leave the target before the old one can come back
    // from .replaced. Folders go after the files, deepest first, since remove takes only empty
    // ones.
    for (auto step = moves_.rbegin(); step != moves_.rend(); ++step)
      std::rename(step->second.c_str(), step->first.c_str());
    std::error_code code;
    for (auto made = folders_.rbegin(); made != folders_.rend(); ++made) fs::remove(*made, code);
  }
  bool Move(const fs::path &from, const fs::path &to, std::string &error) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      error = "cannot move into " + to.string() + ": " + std::strerror(errno);
      return false;
    }
    moves_.emplace_back(from, to);
    return true;
  }
  // Makes the folders up to dir that are missing; false when one is a file.
  bool MakeFolders(const fs::path &root, const fs::path &dir, std::string &error) {
    std::error_code code;
    // Parents are made first, so a/b is logged after a and removed before it. The root must
    // already exist; it ends the recursion.
    if (dir == root || fs::is_directory(dir, code)) return true;
    if (!MakeFolders(root, dir.parent_path(), error)) return false;
    if (mkdir(dir.c_str(), 0755) != 0) {
      error = "cannot create " + dir.string() + ": " + std::strerror(errno);
      return false;
    }
    folders_.push_back(dir);
    return true;
  }
  void Commit() { committed_ = true; }

 private:
  std::vector<std::pair<fs::path, fs::path>> moves_;
  std::vector<fs::path> folders_;
  bool committed_ = false;
};

}  // namespace

fs::path FollowSymlinks(const fs::path &path) {
  fs::path resolved = path;
  std::error_code code;
  for (int i = 0; i < kMaxSymlinks && fs::is_symlink(fs::symlink_status(resolved, code)); ++i) {
    const fs::path link = fs::read_symlink(resolved, code);
    if (code) break;
    // A relative link counts from the folder that holds it: out/site pointing to ../web gives
    // out/../web.
    resolved = link.is_absolute() ? link : resolved.parent_path() / link;
  }
  return resolved;
}

std::vector<fs::path> EarlierOutputFiles(const fs::path &folder) {
  std::vector<fs::path> files;
  std::ifstream in(folder / kSectionsJson, std::ios::binary);
  if (!in) return files;
  // Parsing without exceptions turns a malformed file into a value that is no object, so the list
  // stays empty.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (!json.is_object()) return files;
  const auto add = [&](const nlohmann::json &name) {
    if (name.is_string() && IsPlainRelative(name.get<std::string>()))
      files.emplace_back(name.get<std::string>());
  };
  if (json.contains("index")) add(json["index"]);
  if (json.contains("sections") && json["sections"].is_array()) {
    for (const nlohmann::json &section : json["sections"])
      if (section.is_object() && section.contains("file")) add(section["file"]);
  }
  if (json.contains("images") && json["images"].is_array()) {
    for (const nlohmann::json &image : json["images"]) add(image);
  }
  if (!files.empty()) files.emplace_back(kSectionsJson);
  return files;
}

StagingDirectory::~StagingDirectory() { Discard(); }

bool StagingDirectory::Create(const fs::path &target, std::string &error) {
  target_ = FollowSymlinks(target);
  std::error_code code;
  const bool exists = fs::is_directory(target_, code);
  if (!exists && fs::exists(fs::symlink_status(target_, code))) {
    error = target.string() + " exists and is not a folder";
    return false;
  }
  // Staging goes inside an existing target and otherwise beside it, so that the later renames need
  // not cross file systems. A bare name such as out has an empty parent, hence the dot.
  fs::path parent = exists ? target_ : target_.parent_path();
  if (parent.empty()) parent = ".";
  fs::create_directories(parent, code);
  if (code) {
    error = "cannot create " + parent.string() + ": " + code.message();
    return false;
  }
  std::string pattern = (parent / ".sectex-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    error = "cannot write to " + parent.string() + ": " + std::strerror(errno);
    return false;
  }
  path_ = pattern;
  return true;
}

bool StagingDirectory::Commit(std::string &error) {
  std::error_code code;
  if (!fs::exists(target_, code)) {
    if (std::rename(path_.c_str(), target_.c_str()) == 0) {
      // mkdtemp made it private; the result is an ordinary folder.
      chmod(target_.c_str(), 0755);
      path_.clear();
      return true;
    }
    // A concurrent conversion made the folder first: merge into it.
    if (errno != EEXIST && errno != ENOTEMPTY) {
      error = "cannot create " + target_.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!Merge(error)) return false;
  // Also deletes the replaced files, which lie inside the staging folder.
  Discard();
  return true;
}

bool StagingDirectory::Merge(std::string &error) {
  FolderLock lock(target_);
  // Read under the lock and before the first move, because the old sections.json is itself
  // replaced below.
  const std::vector<fs::path> earlier = EarlierOutputFiles(target_);
  const fs::path replaced = path_ / kReplaced;
  std::error_code code;
  if (!fs::create_directory(replaced, code)) {
    error = "cannot write to " + path_.string() + ": " + code.message();
    return false;
  }
  // sections.json goes last, so that it never lists a file not yet there.
  std::vector<fs::path> staged;
  for (auto entry = fs::recursive_directory_iterator(path_, code);
       entry != fs::recursive_directory_iterator(); entry.increment(code)) {
    if (entry->path() == replaced) {
      entry.disable_recursion_pending();
      continue;
    }
    if (!entry->is_directory()) staged.push_back(fs::relative(entry->path(), path_));
  }
  if (code) {
    error = "cannot read " + path_.string() + ": " + code.message();
    return false;
  }
  std::stable_partition(staged.begin(), staged.end(), [](const fs::path &p) { return p != kSectionsJson; });
  const std::set<fs::path> written(staged.begin(), staged.end());

  // Declared after the lock, so an early return undoes the moves while the folder is still locked.
  MoveLog log;
  const auto putAside = [&](const fs::path &name) {
    const fs::path aside = replaced / name;
    return log.MakeFolders(replaced, aside.parent_path(), error) && log.Move(target_ / name, aside, error);
  };
  for (const fs::path &name : staged) {
    const fs::path destination = target_ / name;
    if (!log.MakeFolders(target_, destination.parent_path(), error)) return false;
    if (fs::is_directory(destination, code)) {
      error = destination.string() + " is a folder";
      return false;
    }
    // symlink_status looks at the name itself, so a link is put aside as a link, even when it
    // leads nowhere.
    if (fs::exists(fs::symlink_status(destination, code)) && !putAside(name)) return false;
    if (!log.Move(path_ / name, destination, error)) return false;
  }
  // Takes out files that the earlier run listed and this one did not write: with five sections
  // before and three now, section-004 and section-005 go. Files that were not listed stay.
  for (const fs::path &name : earlier) {
    if (written.count(name)) continue;
    const fs::file_status status = fs::symlink_status(target_ / name, code);
    if ((fs::is_regular_file(status) || fs::is_symlink(status)) && !putAside(name)) return false;
  }
  log.Commit();
  return true;
}

// The rename replaces an existing file in one step. On failure the staging folder is left to the
// destructor.
bool StagingDirectory::CommitFile(const fs::path &name, const fs::path &destination, std::string &error) {
  if (std::rename((path_ / name).c_str(), destination.c_str()) != 0) {
    error = "cannot write " + destination.string() + ": " + std::strerror(errno);
    return false;
  }
  Discard();
  return true;
}

void StagingDirectory::Discard() {
  // An empty path_ means nothing is left to delete: before Create, after the whole folder was
  // renamed, or after an earlier Discard.
  if (path_.empty()) return;
  std::error_code code;
  fs::remove_all(path_, code);
  path_.clear();
}

}  // namespace sectex::host
