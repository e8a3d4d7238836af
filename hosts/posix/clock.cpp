// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/posix/clock.h"

#include <ctime>

#include "console/pc_clock.h"

namespace vandrelmoor {

// Gives the time in microseconds from two system clocks: a steady one for measuring spans, and the
// local time since midnight.
std::int64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * kUsPerSecond + now.tv_nsec / 1'000;
}

std::int64_t LocalTimeOfDayUs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  const std::int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec;
  // A leap second, 23:59:60, would count 86400 seconds; the remainder wraps it to 0.
  return (seconds * kUsPerSecond + now.tv_nsec / 1'000) % kUsPerDay;
}

}  // namespace vandrelmoor
