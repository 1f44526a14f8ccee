#include "cli/signal_guard.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Everything the handler touches: written before the handlers go in, read-only afterwards,
// apart from the atomics.
std::string gGuardText;
std::string gHint;
// How many devices are in their bootloader phase, and how many are guarded at all.
std::atomic<int> gInBootloader{0};
std::atomic<int> gGuarded{0};
std::atomic<bool> gCancelled{false};
std::atomic<long long> gLastInterruptMs{-1};
std::atomic<unsigned> gSaidCount{0};

constexpr const char kCancelText[] = "\nCancelling the update...\n";

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void Say(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void OnSignal(int sig) {
  const int savedErrno = errno;
  const int inBootloader = gInBootloader.load();
  if (gGuarded.load() == 0) {
    // Nothing that must not be interrupted: end as the signal says.
    signal(sig, SIG_DFL);
    raise(sig);
    errno = savedErrno;
    return;
  }
  ++gSaidCount;
  const long long now = NowMs();
  const long long last = sig == SIGINT ? gLastInterruptMs.exchange(now) : -1;
  if (inBootloader > 0 && last >= 0 && now - last <= kCancelWindowMs) {
    gCancelled = true;
    Say(kCancelText, sizeof kCancelText - 1);
  } else {
    Say("\n", 1);
    Say(gGuardText.data(), gGuardText.size());
    if (inBootloader > 0) Say(gHint.data(), gHint.size());
  }
  errno = savedErrno;
}

}  // namespace

void InstallSignalGuard(const std::string& guardText) {
  gGuardText = guardText;
  gHint = "(Press Ctrl+C again within 3 seconds to cancel the update; running it again resumes it.)\n";
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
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

bool GuardCancelled() { return gCancelled.load(); }

unsigned GuardTextsShown() { return gSaidCount.load(); }
