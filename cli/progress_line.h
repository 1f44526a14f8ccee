#pragma once
// The progress bar as text, with its percentage and the time remaining: one device's bar on a
// terminal, or one line per device when several are updated at once.

#include <cstdint>
#include <string>

// The time remaining, estimated from the upload's pace (the long, steady part of an update).
class ProgressEstimate {
 public:
  // Called with every new position of the bar; the estimate's run starts at the upload and
  // starts afresh when the bar goes back to 0.
  void Set(int position);
  // "m:ss", or "--:--" while there is too little to go on.
  std::string Remaining(int position) const;

 private:
  uint32_t startMs_ = 0;
  int startPosition_ = -1;
};

// "[####......] 42%  1:23 left" with a bar of width characters.
std::string ProgressBarText(int position, int width, const std::string& remaining);
