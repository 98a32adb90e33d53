#include "host/staging.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sectex::host {
namespace {

namespace fs = std::filesystem;

// Moves source to destination: a rename, or for two folders the contents
// one by one.
bool MoveInto(const fs::path &source, const fs::path &destination, std::string &error) {
  std::error_code code;
  const fs::file_status there = fs::symlink_status(destination, code);
  if (fs::is_directory(there) && fs::is_directory(fs::symlink_status(source, code))) {
    for (const fs::directory_entry &entry : fs::directory_iterator(source, code)) {
      if (!MoveInto(entry.path(), destination / entry.path().filename(), error)) return false;
    }
    if (code) {
      error = "cannot read " + source.string() + ": " + code.message();
      return false;
    }
    fs::remove(source, code);
    return true;
  }
  if (fs::is_directory(there)) {
    error = destination.string() + " is a folder";
    return false;
  }
  if (std::rename(source.c_str(), destination.c_str()) != 0) {
    error = "cannot move into " + destination.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

StagingDirectory::~StagingDirectory() { Discard(); }

bool StagingDirectory::Create(const fs::path &target, std::string &error) {
  target_ = target;
  std::error_code code;
  const bool exists = fs::is_directory(target, code);
  if (!exists && fs::exists(fs::symlink_status(target, code))) {
    error = target.string() + " exists and is not a folder";
    return false;
  }
  fs::path parent = exists ? target : target.parent_path();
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
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
      error = "cannot create " + target_.string() + ": " + std::strerror(errno);
      return false;
    }
    // mkdtemp made it private; the result is an ordinary folder.
    chmod(target_.c_str(), 0755);
    path_.clear();
    return true;
  }
  if (!MoveInto(path_, target_, error)) return false;
  path_.clear();
  return true;
}

void StagingDirectory::Discard() {
  if (path_.empty()) return;
  std::error_code code;
  fs::remove_all(path_, code);
  path_.clear();
}

}  // namespace sectex::host
