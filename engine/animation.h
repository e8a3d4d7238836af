// SPDX-License-Identifier: GPL-2.0-or-later
// The building blocks that the warrior's moves and the enemy's share: 16-bit counting,
// paired counts, the whole-screen flash, points taken or given one at a time, and the
// pulse of circles on a fighter.
#pragma once

#include <cstdint>

#include "engine/stage_program.h"

namespace vandrelmoor {

// The game counts in 16 bits: the result wraps as a 16-bit integer does.
std::int16_t Add16(std::int16_t value, int delta);

// DelayCount(`count`) `times` times, as one wait of their sum (nothing happens between
// them that anyone could see or hear); nothing when either is not positive.
void CountTimes(Console& console, int count, int times);
void CountTwice(Console& console, int count);

// FillBox from (1, 1) to (640, 480): clipped to the screen, it leaves pixel row 0 and
// column 0 as they were.
void FlashScreen(Console& console, int colour);

// Takes `points` from `hit_points` one at a time, whatever it reaches: each point is shown
// by DrawStatus, then DelayCount(`count`) `times` times, then DrawStatus again.
void TakePoints(StageProgram& program, std::int16_t& hit_points, int points, int count, int times);

// A pulse of circles of radius 9 centred on a fighter's top-left corner.
struct PulseSteps {
  int steps;
  int bright;
  int dark;
  int counts_after_bright;  // DelayCount(DelaySetting) this many times after each circle
  int counts_after_dark;
};
// Each step: the circle in the bright colour, one point more for `value`, DrawStatus, the
// counts, the circle in the dark colour, the counts. No upper limit is applied.
void PulseCircles(StageProgram& program, int x, int y, std::int16_t& value,
                  const PulseSteps& pulse);

}  // namespace vandrelmoor
