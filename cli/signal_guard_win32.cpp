// Ctrl+C, Ctrl+Break and the console's close on Windows. The console's handler runs on a thread
// of its own; a closing console (or logoff, or shutdown) ends the process soon after the handler
// returns, whatever it answers, so there the update is cancelled and given a few seconds to
// write its log and close the port.

#include <windows.h>

#include <atomic>

#include "cli/signal_guard.h"

namespace {

std::string gGuardText;
std::string gHint;
std::atomic<int> gPhase{static_cast<int>(GuardPhase::Idle)};
std::atomic<bool> gCancelled{false};
std::atomic<long long> gLastInterruptMs{-1};

constexpr const char kCancelText[] = "\nCancelling the update...\n";
constexpr DWORD kCloseGraceMs = 4000;  // Windows ends the process about 5 s after a close

void Say(const char* text, size_t length) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &done, nullptr);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const auto phase = static_cast<GuardPhase>(gPhase.load());
  if (phase == GuardPhase::Idle) return FALSE;  // the default: the process ends
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    gCancelled = true;
    const ULONGLONG start = GetTickCount64();
    while (gPhase.load() != static_cast<int>(GuardPhase::Idle) &&
           GetTickCount64() - start < kCloseGraceMs)
      Sleep(50);
    return TRUE;
  }
  const long long now = static_cast<long long>(GetTickCount64());
  const long long last = event == CTRL_C_EVENT ? gLastInterruptMs.exchange(now) : -1;
  if (phase == GuardPhase::Bootloader && last >= 0 && now - last <= kCancelWindowMs) {
    gCancelled = true;
    Say(kCancelText, sizeof kCancelText - 1);
  } else {
    Say("\n", 1);
    Say(gGuardText.data(), gGuardText.size());
    if (phase == GuardPhase::Bootloader) Say(gHint.data(), gHint.size());
  }
  return TRUE;
}

}  // namespace

void InstallSignalGuard(const std::string& guardText) {
  gGuardText = guardText;
  gHint = "(Press Ctrl+C again within 3 seconds to cancel the update; running it again resumes it.)\n";
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void SetGuardPhase(GuardPhase phase) {
  if (phase == GuardPhase::Bootloader) gLastInterruptMs = -1;
  gPhase = static_cast<int>(phase);
}

bool GuardCancelled() { return gCancelled.load(); }
