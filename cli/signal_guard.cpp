// What a guarded signal does, on every platform; the platform's file installs the handler and
// says the texts on stderr (async-signal-safe on POSIX).

#include "cli/signal_guard.h"

#include <atomic>

#include "cli/signal_guard_platform.h"

namespace {

// Everything the handler touches: written before the handler goes in, read-only afterwards,
// apart from the atomics.
std::string gGuardText;
const char kHint[] =
    "(Press Ctrl+C again within 3 seconds to cancel the update; running it again resumes it.)\n";
const char kCancelText[] = "\nCancelling the update...\n";
std::atomic<int> gPhase{static_cast<int>(GuardPhase::Idle)};
std::atomic<bool> gCancelled{false};
std::atomic<long long> gLastInterruptMs{-1};

}  // namespace

void InstallSignalGuard(const std::string& guardText) {
  gGuardText = guardText;
  InstallGuardHandler();
}

void SetGuardPhase(GuardPhase phase) {
  if (phase == GuardPhase::Bootloader) gLastInterruptMs = -1;
  gPhase = static_cast<int>(phase);
}

GuardPhase CurrentGuardPhase() { return static_cast<GuardPhase>(gPhase.load()); }

bool GuardCancelled() { return gCancelled.load(); }

void CancelGuardedUpdate() { gCancelled = true; }

void GuardedSignal(bool interrupt, long long nowMs) {
  const GuardPhase phase = CurrentGuardPhase();
  const long long last = interrupt ? gLastInterruptMs.exchange(nowMs) : -1;
  if (phase == GuardPhase::Bootloader && last >= 0 && nowMs - last <= kCancelWindowMs) {
    gCancelled = true;
    SayOnStderr(kCancelText, sizeof kCancelText - 1);
  } else {
    SayOnStderr("\n", 1);
    SayOnStderr(gGuardText.data(), gGuardText.size());
    if (phase == GuardPhase::Bootloader) SayOnStderr(kHint, sizeof kHint - 1);
  }
}
