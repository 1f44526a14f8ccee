// The performance counter's clock and the plain sleep on Windows.

#include <windows.h>

#include "serial/timing.h"

uint32_t MillisecondClock() {
  static const LONGLONG ticksPerMs = [] {
    LARGE_INTEGER f{};
    return QueryPerformanceFrequency(&f) ? f.QuadPart / 1000 : 0;
  }();
  LARGE_INTEGER now{};
  if (ticksPerMs == 0 || !QueryPerformanceCounter(&now)) return GetTickCount();
  return static_cast<uint32_t>(now.QuadPart / ticksPerMs);
}

void PlainSleep(uint32_t ms) { Sleep(ms); }
