#pragma once
// The computer's local wall-clock time in seconds since 2000-01-01 00:00, worked out from the C
// library's broken-down local time: what a device's clock must show after it was set. Tests
// compare with this rather than with the zone offset the code under test computes.

#include <cstdint>
#include <ctime>

namespace local_clock {

// Days from 1970-01-01 to the civil date y-m-d (proleptic Gregorian).
inline int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

inline int64_t LocalSecondsSince2000(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  const int64_t days = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) -
                       DaysFromCivil(2000, 1, 1);
  return days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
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
