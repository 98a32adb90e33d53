#include "host/cli/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace sectex::cli {
namespace {

constexpr int kWidth = 30;

}  // namespace

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), active_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Done(); }

void ProgressBar::Update(double fraction) {
  if (!active_) return;
  const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : static_cast<int>(fraction * 100);
  if (percent == shown_) return;
  shown_ = percent;
  const int filled = percent * kWidth / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s", filled, "##############################", kWidth - filled, "",
               percent, label_.c_str());
  std::fflush(stderr);
}

void ProgressBar::Done() {
  if (!active_ || shown_ < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = -1;
}

}  // namespace sectex::cli
