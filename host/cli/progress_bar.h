// A progress bar on standard error, drawn only when that is a terminal: the
// phase ("reading", "writing", "3/10 documents"), its percent and a label.
#ifndef SECTEX_HOST_CLI_PROGRESS_BAR_H
#define SECTEX_HOST_CLI_PROGRESS_BAR_H

#include <chrono>
#include <string>
#include <string_view>

namespace sectex::cli {

class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  ProgressBar(const ProgressBar &) = delete;
  ProgressBar &operator=(const ProgressBar &) = delete;

  // Redraws when the phase changes, or when the percent changes and the last
  // drawing is a tenth of a second old.
  void Update(std::string_view phase, double fraction);
  // Clears the bar's line.
  void Done();

 private:
  void Draw(int percent);

  std::string label_;
  bool active_;
  std::string phase_;
  int percent_ = -1;
  std::chrono::steady_clock::time_point drawnAt_;
};

}  // namespace sectex::cli

#endif
