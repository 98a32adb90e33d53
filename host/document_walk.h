// The documents of a batch, one at a time: the files named on the command
// line, and the files inside the folders named there, found by walking the
// folders lazily (nothing is listed ahead, so the first document starts at
// once and memory does not grow with the tree). Each comes with the folder
// its output goes to:
// - one argument: the output root is its output (a document's folder, or
//   the mirror of a folder);
// - several: each argument gets a folder of its own under the root, named
//   after the document's stem or the folder's name (-2, -3, ... repeats);
// - inside a walked folder each document keeps its relative folder, and its
//   output folder is named after its stem when it is a ".docx" whose
//   folder holds no other entry of that name, else after its whole file
//   name ("report.docm", "report.docx" beside a folder "report").
// Names that start with "." are not walked (hidden files, the staging
// folders of conversions), nor is the output root when it lies inside.
#ifndef SECTEX_HOST_DOCUMENT_WALK_H
#define SECTEX_HOST_DOCUMENT_WALK_H

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sectex::host {

struct BatchItem {
  std::filesystem::path input;
  std::filesystem::path output;
  // Found by a walk, so a file that no reader takes is skipped, not failed.
  bool found = false;
  // A folder of the walk that cannot be read: input names it, error says why.
  std::string error;
};

// The name of the batch's failure report in the output root.
inline constexpr const char *kFailureReportName = "failures.jsonl";

class DocumentWalk {
 public:
  DocumentWalk(const std::vector<std::filesystem::path> &arguments, const std::filesystem::path &outRoot);
  DocumentWalk(const DocumentWalk &) = delete;
  DocumentWalk &operator=(const DocumentWalk &) = delete;

  // The next document (or unreadable folder); nothing once the walk is over.
  std::optional<BatchItem> Next();

  // True when the arguments make a batch: several of them, or a folder.
  static bool IsBatch(const std::vector<std::filesystem::path> &arguments);

 private:
  struct Level {
    std::filesystem::directory_iterator entries;
    std::filesystem::path output;  // the mirror of this folder
  };
  bool Enter(const std::filesystem::path &folder, const std::filesystem::path &output);
  bool IsOutputRoot(const std::filesystem::directory_entry &entry) const;

  std::vector<std::filesystem::path> arguments_;
  std::vector<std::filesystem::path> outputs_;  // one per argument
  std::filesystem::path outRoot_;
  size_t nextArgument_ = 0;
  std::vector<Level> stack_;
  std::optional<BatchItem> pendingError_;
  dev_t outDevice_ = 0;
  ino_t outInode_ = 0;
  bool outExists_ = false;
};

// The output folder name of a document inside a walked folder (see above).
std::string DocumentFolderName(const std::filesystem::path &document, bool topLevel);

}  // namespace sectex::host

#endif
