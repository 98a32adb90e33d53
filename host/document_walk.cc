/*
 * Walks the arguments of a batch depth first and hands out one item per call of Next. The stack
 * holds an open directory iterator for each folder being walked, paired with the output folder
 * that mirrors it; when it runs empty, the next argument is taken. A folder that cannot be read
 * does not stop the walk: its error waits in pendingError_ and comes out as an item of its own.
 */
#include "host/document_walk.h"

#include <sys/stat.h>

#include <set>

namespace sectex::host {
namespace {

namespace fs = std::filesystem;

bool IsFolder(const fs::path &path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// What a folder argument is called: "docs/" and "docs" are "docs", "." is
// the current folder's own name.
std::string FolderName(const fs::path &folder) {
  fs::path name = folder.lexically_normal().filename();
  if (name.empty() || name == "." || name == "..") {
    std::error_code error;
    name = fs::weakly_canonical(folder, error).filename();
  }
  // The root folder "/" has no name even when resolved, hence the fallback.
  return name.empty() ? std::string("documents") : name.string();
}

// The top-level folders of several arguments: a document's stem, a folder's
// name, with -2, -3, ... for repeats; the failure report's name is taken.
std::vector<fs::path> TopFolders(const std::vector<fs::path> &arguments, const fs::path &outRoot) {
  std::vector<fs::path> folders;
  if (arguments.size() == 1) return {outRoot};
  std::set<std::string> used = {kFailureReportName};
  for (const fs::path &argument : arguments) {
    std::string stem = IsFolder(argument) ? FolderName(argument) : argument.stem().string();
    // An argument called ".docx" has the stem ".docx" and becomes "document.docx", so no output
    // folder starts with a dot.
    if (stem.empty() || stem[0] == '.') stem = "document" + stem;
    std::string name = stem;
    // "a/report.docx" and "b/report.docx" give "report" and "report-2". Each candidate is checked
    // against all names used so far, including those that already end in a number.
    for (int n = 2; used.count(name); ++n) name = stem + "-" + std::to_string(n);
    used.insert(name);
    folders.push_back(outRoot / name);
  }
  return folders;
}

}  // namespace

std::string DocumentFolderName(const fs::path &document, bool topLevel) {
  const std::string name = document.filename().string();
  const std::string stem = document.stem().string();
  // Other extensions stay in the name, so "a.docx" and "a.docm" do not both write to "a".
  if (document.extension() != ".docx" || stem.empty() || (topLevel && stem == kFailureReportName))
    return name;
  struct stat status;
  // lstat does not follow links, so even a dangling symbolic link called stem counts as an entry
  // of that name.
  if (lstat((document.parent_path() / stem).c_str(), &status) == 0) return name;
  return stem;
}

bool DocumentWalk::IsBatch(const std::vector<fs::path> &arguments) {
  return arguments.size() > 1 || (arguments.size() == 1 && IsFolder(arguments[0]));
}

DocumentWalk::DocumentWalk(const std::vector<fs::path> &arguments, const fs::path &outRoot)
    : arguments_(arguments), outputs_(TopFolders(arguments, outRoot)), outRoot_(outRoot) {
  struct stat status;
  // The root is remembered by device and inode, which identify it however the path to it is
  // spelled.
  if (stat(outRoot.c_str(), &status) == 0) {
    outExists_ = true;
    outDevice_ = status.st_dev;
    outInode_ = status.st_ino;
  }
}

bool DocumentWalk::Enter(const fs::path &folder, const fs::path &output) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    // Next ignores the false result, since the pending item already carries the failure.
    pendingError_ = BatchItem{folder, output, true, "cannot read the folder: " + error.message()};
    return false;
  }
  stack_.push_back({std::move(entries), output});
  return true;
}

bool DocumentWalk::IsOutputRoot(const fs::directory_entry &entry) const {
  if (!outExists_) return false;
  struct stat status;
  return stat(entry.path().c_str(), &status) == 0 && status.st_dev == outDevice_ &&
         status.st_ino == outInode_;
}

std::optional<BatchItem> DocumentWalk::Next() {
  for (;;) {
    if (pendingError_) {
      std::optional<BatchItem> item = std::move(pendingError_);
      pendingError_.reset();
      return item;
    }
    if (stack_.empty()) {
      if (nextArgument_ == arguments_.size()) return std::nullopt;
      const size_t n = nextArgument_++;
      if (!IsFolder(arguments_[n])) {
        // The output of a document named alone, or of several: the folder
        // its argument was given.
        return BatchItem{arguments_[n], outputs_[n], false, {}};
      }
      Enter(arguments_[n], outputs_[n]);
      continue;
    }
    Level &level = stack_.back();
    std::error_code error;
    if (level.entries == fs::directory_iterator()) {
      stack_.pop_back();
      continue;
    }
    // Copies, because level is a reference into stack_: the pop below and the push in Enter would
    // both leave it dangling.
    const fs::directory_entry entry = *level.entries;
    const fs::path output = level.output;
    // Advancing before the entry is handled lets this level resume at the following one after a
    // subfolder has been walked.
    level.entries.increment(error);
    if (error) {
      // A document already read is still returned by this call; the error follows on the next.
      pendingError_ =
          BatchItem{entry.path().parent_path(), output, true, "cannot read the folder: " + error.message()};
      stack_.pop_back();
    }
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // Folders are entered, not followed through symbolic links (no loops);
    // files are taken through them.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      if (!IsOutputRoot(entry)) Enter(entry.path(), output / name);
      continue;
    }
    // The check follows links, so a link to a folder, a dangling link or a FIFO is passed over
    // here.
    if (!entry.is_regular_file(error)) continue;
    // Only a lone folder argument mirrors straight into the root, where the failure report's name
    // must stay free.
    const bool topLevel = output == outRoot_;
    return BatchItem{entry.path(), output / DocumentFolderName(entry.path(), topLevel), true, {}};
  }
}

}  // namespace sectex::host
