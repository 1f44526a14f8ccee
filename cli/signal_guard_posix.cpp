/*
 * Puts the guard's handler on SIGINT, SIGTERM and SIGHUP: in the idle phase a signal takes its
 * default action, and in any other phase GuardedSignal gets whether it was SIGINT and a monotonic
 * time in milliseconds. Blocking the three signals in the calling thread, then restoring its saved
 * mask, makes the threads started in between inherit the block.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "cli/signal_guard_platform.h"

namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void OnSignal(int sig) {
  const int savedErrno = errno;
  if (CurrentGuardPhase() == GuardPhase::Idle) {
    // Nothing that must not be interrupted: end as the signal says.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so this raise stays pending and, once the
    // handler returns, ends the process by the default action.
    raise(sig);
    errno = savedErrno;
    return;
  }
  GuardedSignal(sig == SIGINT, NowMs());
  errno = savedErrno;
}

sigset_t gHeldBackFrom;  // the mask before HoldBackGuardedSignals

}  // namespace

void SayOnStderr(const char* text, size_t length) {
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

void InstallGuardHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void HoldBackGuardedSignals() {
  sigset_t guarded;
  sigemptyset(&guarded);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&guarded, sig);
  pthread_sigmask(SIG_BLOCK, &guarded, &gHeldBackFrom);
}

void RestoreGuardedSignals() { pthread_sigmask(SIG_SETMASK, &gHeldBackFrom, nullptr); }
