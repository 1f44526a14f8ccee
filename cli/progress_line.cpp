/*
 * Builds the progress-bar text and a remaining-time estimate. The estimate is timed from the first
 * position of the upload and averages the pace over every step since then.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "serial/timing.h"

namespace {

constexpr int kEstimateFrom = 21;  // the upload begins here
constexpr int kEstimateAfterSteps = 3;

}  // namespace

void ProgressEstimate::Set(int position) {
  // The start is recorded once per run; later positions don't move it.
  if (position >= kEstimateFrom && startPosition_ < 0) {
    startPosition_ = position;
    startMs_ = MillisecondClock();
  }
  // The reset comes after the start check, so Set(0) always leaves the estimate unstarted.
  if (position == 0) startPosition_ = -1;
}

std::string ProgressEstimate::Remaining(int position) const {
  // No estimate until the bar has moved three steps past the start.
  if (startPosition_ < 0 || position - startPosition_ < kEstimateAfterSteps) return "--:--";
  uint32_t elapsed = MillisecondClock() - startMs_;
  double perStep = static_cast<double>(elapsed) / (position - startPosition_);
  // For example, a start at 21 and 40000 ms later at 41 gives 2000 ms a step; 59 steps are left,
  // which is 118 s, shown as "1:58". Adding 0.5 rounds to the nearest second.
  auto seconds = static_cast<unsigned>(perStep * (100 - position) / 1000.0 + 0.5);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%u:%02u", seconds / 60, seconds % 60);
  return buf;
}

std::string ProgressBarText(int position, int width, const std::string& remaining) {
  position = std::clamp(position, 0, 100);
  // Integer division rounds down: a width of 10 at 42% fills 4.
  int filled = position * width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  char pct[16];
  // The percentage is padded to three digits, " 42%", so the text after it stays in place.
  std::snprintf(pct, sizeof pct, "%3d%%", position);
  return "[" + bar + "] " + pct + "  " + remaining + " left";
}
