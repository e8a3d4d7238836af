// SPDX-License-Identifier: GPL-2.0-or-later
// The PC's clock: the timer chip counts at 1,193,182 Hz and the BIOS clock ticks every
// 65,536 counts (18.2065 ticks a second), counting ticks since midnight and starting the
// day anew after 0x1800B0 of them.
#pragma once

#include <cstdint>

namespace vandrelmoor {

inline constexpr std::int64_t kTimerHz = 1'193'182;
inline constexpr std::int64_t kCountsPerTick = 65'536;
inline constexpr std::int64_t kTicksPerDay = 0x1800B0;
inline constexpr std::int64_t kUsPerSecond = 1'000'000;
inline constexpr std::int64_t kUsPerDay = 86'400 * kUsPerSecond;
// One tick, in seconds.
inline constexpr double kTickSeconds = static_cast<double>(kCountsPerTick) / kTimerHz;

// The clock's ticks when `us` microseconds (0 or more) have passed since a midnight:
// floor(us * 1193182 / (65536 * 10^6)) without overflow for any span, wrapped at the day.
constexpr std::uint32_t TicksAt(std::int64_t us) {
  constexpr std::int64_t kDivisor = kCountsPerTick * kUsPerSecond;
  const std::int64_t ticks = us / kDivisor * kTimerHz + us % kDivisor * kTimerHz / kDivisor;
  return static_cast<std::uint32_t>(ticks % kTicksPerDay);
}

}  // namespace vandrelmoor
