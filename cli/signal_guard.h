#pragma once
// SIGINT, SIGTERM and SIGHUP while an update runs.
//   Idle (no update, or before the bootloader starts): the signal's default action.
//   Bootloader phase: the quit guard's text, and the update goes on; a second SIGINT within 3 s
//   of the first cancels (the bootloader's progress callback then returns false).
//   After the bootloader phase (restart, reconnection, restore): the quit guard's text only.
// With several devices each has a GuardSlot: the program is guarded while any device is, the
// hint shows while any is in its bootloader phase, and a cancel reaches every device.

#include <string>

enum class GuardPhase { Idle, Bootloader, Finishing };

// Installs the handlers; guardText is what a guarded signal prints on stderr.
void InstallSignalGuard(const std::string& guardText);
// The phase of the one device of a single update.
void SetGuardPhase(GuardPhase phase);

// The phase of one of several devices; a slot goes back to Idle when it is destroyed.
class GuardSlot {
 public:
  GuardSlot() = default;
  GuardSlot(const GuardSlot&) = delete;
  GuardSlot& operator=(const GuardSlot&) = delete;
  ~GuardSlot() { Set(GuardPhase::Idle); }
  void Set(GuardPhase phase);

 private:
  GuardPhase phase_ = GuardPhase::Idle;
};
// True once a second SIGINT cancelled the bootloader phase.
bool GuardCancelled();
// How many times a guarded signal has written to stderr (a redrawn screen starts afresh).
unsigned GuardTextsShown();

// Threads started between these two calls leave the guarded signals to the calling thread, so
// that no device's wait is cut short by one (on Windows the console's handler has a thread of its
// own, and these do nothing).
void HoldBackGuardedSignals();
void RestoreGuardedSignals();

inline constexpr int kCancelWindowMs = 3000;
