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
// How many devices are in their bootloader phase, and how many are guarded at all.
std::atomic<int> gInBootloader{0};
std::atomic<int> gGuarded{0};
std::atomic<bool> gCancelled{false};
std::atomic<long long> gLastInterruptMs{-1};
std::atomic<unsigned> gSaidCount{0};

}  // namespace

void InstallSignalGuard(const std::string& guardText) {
  gGuardText = guardText;
  InstallGuardHandler();
}

void GuardSlot::Set(GuardPhase phase) {
  if (phase == phase_) return;
  // Counted up before the old phase is counted down, so that a signal in between never finds
  // the program unguarded.
  if (phase != GuardPhase::Idle) ++gGuarded;
  if (phase == GuardPhase::Bootloader && gInBootloader.fetch_add(1) == 0) gLastInterruptMs = -1;
  if (phase_ == GuardPhase::Bootloader) --gInBootloader;
  if (phase_ != GuardPhase::Idle) --gGuarded;
  phase_ = phase;
}

void SetGuardPhase(GuardPhase phase) {
  static GuardSlot single;
  single.Set(phase);
}

GuardPhase CurrentGuardPhase() {
  if (gInBootloader.load() > 0) return GuardPhase::Bootloader;
  return gGuarded.load() > 0 ? GuardPhase::Finishing : GuardPhase::Idle;
}

bool GuardCancelled() { return gCancelled.load(); }

unsigned GuardTextsShown() { return gSaidCount.load(); }

void CancelGuardedUpdate() { gCancelled = true; }

void GuardedSignal(bool interrupt, long long nowMs) {
  ++gSaidCount;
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
