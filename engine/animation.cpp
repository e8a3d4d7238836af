#include "engine/animation.h"

#include "engine/engine.h"

namespace vandrelmoor {

std::int16_t Add16(std::int16_t value, int delta) {
  return static_cast<std::int16_t>(value + delta);
}

void CountTwice(Console& console, int count) {
  console.DelayCount(count);
  console.DelayCount(count);
}

void FlashScreen(Console& console, int colour) {
  console.FillBox(1, 1, Console::kArenaWidth, Console::kArenaHeight, colour);
}

void TakePoints(StageProgram& program, std::int16_t& hit_points, int points, int count, int times) {
  for (int point = 0; point < points; ++point) {
    hit_points = Add16(hit_points, -1);
    DrawStatus(program);
    for (int i = 0; i < times; ++i) program.console.DelayCount(count);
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
    for (int i = 0; i < pulse.counts_after_bright; ++i) {
      console.DelayCount(program.fight.DelaySetting);
    }
    console.DrawCircle(x, y, kRadius, pulse.dark);
    for (int i = 0; i < pulse.counts_after_dark; ++i) {
      console.DelayCount(program.fight.DelaySetting);
    }
  }
}

}  // namespace vandrelmoor
