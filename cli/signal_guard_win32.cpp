// Ctrl+C, Ctrl+Break and the console's close on Windows. The console's handler runs on a thread
// of its own; a closing console (or logoff, or shutdown) ends the process soon after the handler
// returns, whatever it answers, so there the update is cancelled and given a few seconds to
// write its log and close the port.

#include <windows.h>

#include "cli/signal_guard_platform.h"

namespace {

constexpr ULONGLONG kCloseGraceMs = 4000;  // Windows ends the process about 5 s after a close

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (CurrentGuardPhase() == GuardPhase::Idle) return FALSE;  // the default: the process ends
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    GuardedSignal(event == CTRL_C_EVENT, static_cast<long long>(GetTickCount64()));
    return TRUE;
  }
  CancelGuardedUpdate();
  const ULONGLONG start = GetTickCount64();
  while (CurrentGuardPhase() != GuardPhase::Idle && GetTickCount64() - start < kCloseGraceMs)
    Sleep(50);
  return TRUE;
}

}  // namespace

void SayOnStderr(const char* text, size_t length) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &done, nullptr);
}

void InstallGuardHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void HoldBackGuardedSignals() {}
void RestoreGuardedSignals() {}
