#pragma once
// The computer's local wall-clock time in seconds since 2000-01-01 00:00, worked out from the C
// library's broken-down local time: what a device's clock must show after it was set. Tests
// compare with this rather than with the zone offset the code under test computes.

#include <cstdint>
#include <ctime>

#include "sim/logger_clock.h"

namespace local_clock {

inline int64_t LocalSecondsSince2000(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return SecondsSince2000(CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec});
}

inline int64_t LocalSecondsSince2000() {
  return LocalSecondsSince2000(std::time(nullptr));
}

// How far local time is ahead of UTC now, in seconds.
inline int64_t LocalOffsetSeconds() {
  const std::time_t now = std::time(nullptr);
  return LocalSecondsSince2000(now) - (static_cast<int64_t>(now) - 946684800);
}

}  // namespace local_clock
