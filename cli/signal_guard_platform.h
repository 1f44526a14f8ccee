#pragma once
// Between the signal guard's common part (signal_guard.cpp) and the platform's handler
// (signal_guard_posix.cpp, signal_guard_win32.cpp).

#include "cli/signal_guard.h"

// The platform's: installs the handler; writes text on stderr from inside it.
void InstallGuardHandler();
void SayOnStderr(const char* text, size_t length);

// The common part's, for the handler.
GuardPhase CurrentGuardPhase();
// A guarded signal outside the idle phase: the quit guard's text, or the cancel on a second
// interrupt (Ctrl+C) within the cancel window. nowMs: a monotonic clock.
void GuardedSignal(bool interrupt, long long nowMs);
// Makes the bootloader's progress callback stop the upload.
void CancelGuardedUpdate();
