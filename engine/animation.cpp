// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/animation.h"

#include <limits>

#include "engine/engine.h"

namespace vandrelmoor {

std::int16_t Add16(std::int16_t value, int delta) {
  // The sum is formed as int, then narrowed: -32768 - 1 gives 32767.
  return static_cast<std::int16_t>(value + delta);
}

void CountTimes(Console& console, int count, int times) {
  if (count <= 0 || times <= 0) return;
  // Counts with nothing drawn or sounded between them end where their sum ends, so one
  // wait serves them all: a window host wakes once instead of once a count.
  constexpr std::int64_t kLongest = std::numeric_limits<int>::max();
  // Widened before multiplying, since 100000 * 50000 overflows int; the loop then waits 2147483647
  // twice, leaving 705032706.
  std::int64_t left = std::int64_t{count} * times;
  for (; left > kLongest; left -= kLongest) console.DelayCount(static_cast<int>(kLongest));
  console.DelayCount(static_cast<int>(left));
}

void CountTwice(Console& console, int count) {
  CountTimes(console, count, 2);
}

void FlashScreen(Console& console, int colour) {
  console.FillBox(1, 1, Console::kArenaWidth, Console::kArenaHeight, colour);
}

void TakePoints(StageProgram& program, std::int16_t& hit_points, int points, int count, int times) {
  for (int point = 0; point < points; ++point) {
    hit_points = Add16(hit_points, -1);
    DrawStatus(program);
    CountTimes(program.console, count, times);
    DrawStatus(program);
  }
}

void PulseCircles(StageProgram& program, int x, int y, std::int16_t& value,
                  const PulseSteps& pulse) {
  Console& console = program.console;
  constexpr float kRadius = 9.0F;
  for (int step = 0; step < pulse.steps; ++step) {
    console.DrawCircle(x, y, kRadius, pulse.bright);
    value = Add16(value, 1);
    DrawStatus(program);
    CountTimes(console, program.fight.DelaySetting, pulse.counts_after_bright);
    console.DrawCircle(x, y, kRadius, pulse.dark);
    CountTimes(console, program.fight.DelaySetting, pulse.counts_after_dark);
  }
}

}  // namespace vandrelmoor
