// A progress bar on standard error, redrawn only when its percent changes.
#ifndef SECTEX_HOST_CLI_PROGRESS_BAR_H
#define SECTEX_HOST_CLI_PROGRESS_BAR_H

#include <string>

namespace sectex::cli {

class ProgressBar {
 public:
  // Draws nothing unless standard error is a terminal.
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  void Update(double fraction);
  // Clears the bar's line.
  void Done();

 private:
  std::string label_;
  bool active_;
  int shown_ = -1;
};

}  // namespace sectex::cli

#endif
