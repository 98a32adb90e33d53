/*
 * Draws a one-line progress bar on standard error by rewriting the same terminal line. Update
 * decides whether a redraw is due and Draw composes the line, while Done erases it and resets the
 * state, also on destruction. A percent_ of -1 means that nothing is on screen.
 */
#include "host/cli/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace sectex::cli {
namespace {

constexpr int kWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

// The terminal's width, so that the line never wraps (a wrapped line cannot
// be redrawn in place).
size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), active_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Done(); }

void ProgressBar::Update(std::string_view phase, double fraction) {
  if (!active_) return;
  const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : static_cast<int>(fraction * 100);
  const auto now = std::chrono::steady_clock::now();
  if (phase == phase_) {
    // A skipped update leaves percent_ alone, so a later call with the same percent can still draw
    // it.
    if (percent == percent_ || now - drawnAt_ < kRedrawInterval) return;
  } else {
    phase_ = phase;
  }
  percent_ = percent;
  drawnAt_ = now;
  Draw(percent);
}

void ProgressBar::Draw(int percent) {
  // Rounds down: 50 percent fills 15 of the 30 cells, and 99 fills 29.
  const int filled = percent * kWidth / 100;
  std::string line = "[" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + "] ";
  char number[8];
  std::snprintf(number, sizeof number, "%3d%% ", percent);
  line += number + phase_;
  if (!label_.empty()) line += " " + label_;
  const size_t columns = TerminalColumns();
  if (line.size() >= columns) {
    // The length is counted in bytes, and one column stays free so that the cursor does not wrap.
    line.resize(columns - 1);
    // Not in the middle of a UTF-8 character.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
    // The loop above removed the trailing continuation bytes; their lead byte must go with them.
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
  }
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
}

void ProgressBar::Done() {
  if (!active_ || percent_ < 0) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  percent_ = -1;
  phase_.clear();
}

}  // namespace sectex::cli
