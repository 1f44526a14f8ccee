/*
 * Checks the host's timing and command choices against what the device's firmware interpreter
 * expects, and reports each breach through SimLink::Violation. The constructor reads the restart
 * time and whether a login is needed from the device type's info. OnHostOpen starts a session,
 * OnLineChar stamps each typed character, and OnLine checks the pause after a refused boot, the
 * post form the running firmware wants, and the pacing of a typed login. OnHandover and
 * OnRestartAfterProgramming arm one-shot checks that the next OnBytes consumes; OnPowerCycle
 * disarms them.
 */
#include "sim/interpreter_watch.h"

#include "bsl/device_types.h"

namespace {

// The access code is typed one character at a time, 50 ms apart, then the host settles twice
// for 100 ms before it ends the line.
constexpr uint64_t kTypedCharPauseMs = 50;
constexpr uint64_t kLoginSettleMs = 200;
// After a refusal the host waits before it tries again.
constexpr uint64_t kRetryPauseMs = 175;
// The clocks count whole milliseconds: one either way is rounding, not a host in a hurry.
constexpr uint64_t kRoundingMs = 1;
constexpr size_t kMaxLine = 1024;

// True only when atMs is more than one rounding millisecond before fromMs + pauseMs: from 1000
// with a 50 ms pause, 1048 is too soon and 1049 is not.
bool Sooner(uint64_t atMs, uint64_t fromMs, uint64_t pauseMs) {
  return atMs + kRoundingMs < fromMs + pauseMs;
}

std::string Ms(uint64_t ms) { return std::to_string(ms) + " ms"; }

}  // namespace

InterpreterWatch::InterpreterWatch(const SimOptions& options) {
  DeviceInfo info;
  FillDeviceInfo(DeviceTypeFromCode(options.type.c_str()), 0, 0, &info);
  restartMs_ = info.restartMs;
  needsLogin_ = info.needsLogin;
}

void InterpreterWatch::OnHostOpen(SimLink& link) {
  sessionStartMs_ = link.NowMs();
  lineTimes_.clear();
}

void InterpreterWatch::OnBytes(SimLink& link, bool handingOver) {
  const uint64_t now = link.NowMs();
  // The flag is cleared on the first bytes whatever their timing, so only the host's first write
  // after the restart is measured.
  if (restarting_) {
    restarting_ = false;
    if (Sooner(now, restartFromMs_, restartMs_))
      link.Violation("the device's restart time of " + Ms(restartMs_) +
                     " after its programming before the host talks to it; bytes came " +
                     Ms(now - restartFromMs_) + " after its last answer");
  }
  // Also one-shot: only the first handing-over write after OnHandover is measured.
  if (handingOver && handoverWatched_) {
    handoverWatched_ = false;
    // Half the host's pause: the rest is room for a slow test machine, since nothing the
    // device sent marks when the host wrote "boot KELP".
    if (now < handoverAtMs_ + kHostBootPauseMs / 2)
      link.Violation("no bytes for " + Ms(kHostBootPauseMs) +
                     " after \"boot KELP\" while the device hands its line to the bootloader; "
                     "bytes came " + Ms(now - handoverAtMs_) + " after it");
  }
}

void InterpreterWatch::OnLineChar(SimLink& link) {
  if (lineTimes_.empty()) {
    uint64_t last = link.LastSentMs();
    // A last answer from before this session leaves lineFromMs_ at 0, and CheckLogin then skips
    // the line.
    lineFromMs_ = last >= sessionStartMs_ ? last : 0;
  }
  // Characters past kMaxLine get no stamp, so a longer line never matches its stamp count and its
  // login goes unchecked.
  if (lineTimes_.size() < kMaxLine) lineTimes_.push_back(link.NowMs());
}

void InterpreterWatch::OnLine(const std::string& line, std::string_view runningCode, SimLink& link) {
  const uint64_t now = link.NowMs();
  if (line.rfind("boot", 0) == 0 && bootRefused_ && Sooner(now, link.LastSentMs(), kRetryPauseMs))
    link.Violation("a pause of " + Ms(kRetryPauseMs) + " after a refused \"boot\" before the next; "
                   "it came " + Ms(now - link.LastSentMs()) + " after the refusal");
  // A refusal covers only the line right after it, whether or not that line is a boot.
  bootRefused_ = false;

  if (line == "post" || line == "post -init") {
    DeviceInfo info;
    // The form wanted follows the type code of the firmware now running, which after programming
    // may differ from the configured type.
    FillDeviceInfo(DeviceTypeFromCode(std::string(runningCode).c_str()), 0, 0, &info);
    const char* wanted = info.postInit ? "post -init" : "post";
    if (line != wanted)
      link.Violation(std::string("\"") + wanted + "\" for a " + std::string(runningCode) +
                     ", not \"" + line + "\"");
  }
  if (needsLogin_ && line.rfind("login ", 0) == 0) CheckLogin(line, link);
  lineTimes_.clear();
}

void InterpreterWatch::CheckLogin(const std::string& line, SimLink& link) {
  // Checks only when the line has a start reference and exactly one stamp per character.
  if (lineFromMs_ == 0 || lineTimes_.size() != line.size()) return;
  for (size_t k = 1; k < lineTimes_.size(); ++k) {
    // Character k, counted from zero, is due k pauses after the device's last answer: the third
    // character (k = 2) at 100 ms. Only the first early character is reported.
    if (Sooner(lineTimes_[k], lineFromMs_, kTypedCharPauseMs * k)) {
      link.Violation("the access code typed one character at a time, " + Ms(kTypedCharPauseMs) +
                     " apart: character " + std::to_string(k + 1) + " came " +
                     Ms(lineTimes_[k] - lineFromMs_) + " after the device's last answer, not " +
                     Ms(kTypedCharPauseMs * k));
      return;
    }
  }
  // The whole line is due one pause per character plus the settle time: an 11-character line gives
  // 11 × 50 + 200 = 750 ms.
  const uint64_t due = kTypedCharPauseMs * line.size() + kLoginSettleMs;
  const uint64_t now = link.NowMs();
  if (Sooner(now, lineFromMs_, due))
    link.Violation("two settle pauses of 100 ms after the typed access code before its line "
                   "end: the line ended " + Ms(now - lineFromMs_) +
                   " after the device's last answer, not " + Ms(due));
}

void InterpreterWatch::OnHandover(SimLink& link) {
  handoverWatched_ = true;
  handoverAtMs_ = link.NowMs();
}

void InterpreterWatch::OnRestartAfterProgramming(SimLink& link) {
  restarting_ = true;
  restartFromMs_ = link.LastSentMs();
}
