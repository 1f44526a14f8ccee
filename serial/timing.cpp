/*
 * Keeps one process-wide message pump in a function-local static and builds the waits on it.
 * ProcessPendingMessages dispatches without waiting, and ProcessPendingMessagesIfDue does the same
 * at most once per 50 ms on each thread. The sleeps either sleep plainly or hand the pump the time
 * still left until the wait is over.
 */
#include "serial/timing.h"

#include <ctime>
#include <utility>

namespace {

MessagePump& Pump() {
  static MessagePump pump;
  return pump;
}

}  // namespace

void SetMessagePump(MessagePump pump) { Pump() = std::move(pump); }

void ProcessPendingMessages() {
  if (Pump()) Pump()(0);
}

void ProcessPendingMessagesIfDue() {
  // Per thread: several devices may be updated at once, each on a thread of its own.
  thread_local uint32_t last = 0;
  if (!Pump()) return;
  uint32_t now = MillisecondClock();
  // Unsigned subtraction keeps this test right across a wrap of the 32-bit clock.
  if (now - last < 50) return;
  last = now;
  Pump()(0);
}

int32_t PumpedSleep(uint32_t ms) {
  if (ms < 170) {
    PlainSleep(ms);
    return 0;
  }
  return PumpingSleep(ms);
}

int32_t PumpingSleep(uint32_t ms) {
  if (ms == 0) return 0;
  uint32_t start = MillisecondClock();
  uint32_t remaining = ms;
  for (;;) {
    if (Pump()) {
      Pump()(remaining);
    } else {
      PlainSleep(remaining);
    }
    uint32_t now = MillisecondClock();
    if (now < start) start = now;  // the clock wrapped
    if (now - start >= ms) return 0;
    // For example, with ms 300 and a pump that returned after 120 ms, remaining becomes 180 and
    // the loop waits again.
    remaining = ms - (now - start);
  }
}

int32_t TimeZoneOffsetSeconds() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::tm utc{};
  gmtime_r(&t, &utc);
  utc.tm_isdst = 0;
  int32_t dst = local.tm_isdst > 0 ? 3600 : 0;
  // mktime reads the UTC fields as local standard time, so t minus its result is the standard
  // offset. For example, at UTC+1 that gives 3600, and adding 3600 under daylight saving time
  // gives 7200.
  return static_cast<int32_t>(t + dst - std::mktime(&utc));
}
