// SPDX-License-Identifier: GPL-2.0-or-later
// The fight's values are 16-bit and never clamped: where a move carries one past 32767 or
// below -32768 it wraps as the machine's 16-bit registers do, and the screen shows the
// wrapped value. (The sanitizer run of this test would catch an overflow done in a
// signed type on the way.)
#include <gtest/gtest.h>

#include <cstdint>

#include "console/console.h"
#include "engine/engine.h"
#include "tests/support/test_host.h"

namespace vandrelmoor::hardening {
namespace {

struct WrapCase {
  const char* what;
  WarriorMove move;
  FightState before;
  FightState after;
};

// Heal raises WarriorHP by 10 and costs 5 MP; Super Heal 20 and 10; Load energy raises
// WarriorMP by 20; the Arrow strike takes 10 from EnemyHP and costs 5 MP.
const WrapCase kWrapCases[] = {
    {"heal past the top",
     WarriorMove::Heal,
     {32760, 100, 50, 50, 30000},
     {-32766, 95, 50, 50, 30000}},
    {"super heal past the top",
     WarriorMove::SuperHeal,
     {32767, 100, 50, 50, 30000},
     {-32749, 90, 50, 50, 30000}},
    {"energy past the top",
     WarriorMove::LoadEnergy,
     {50, 32757, 50, 50, 30000},
     {50, -32759, 50, 50, 30000}},
    {"heal cost below the bottom",
     WarriorMove::Heal,
     {50, -32766, 50, 50, 30000},
     {60, 32765, 50, 50, 30000}},
    {"strike below the bottom",
     WarriorMove::ArrowStrike,
     {50, 100, -32764, 50, 30000},
     {50, 95, 32762, 50, 30000}},
};

TEST(SixteenBitValues, WrapWhereAMoveCarriesThemPastTheEnds) {
  for (const WrapCase& c : kWrapCases) {
    SCOPED_TRACE(c.what);
    testing::TestHost host;
    Console console(host, nullptr);
    StageProgram program{console, kStages[0]};
    LoadFighterSprites(program);
    program.fight = c.before;
    DrawArena(program);
    DrawStatus(program);
    PlayWarriorMove(program, c.move);
    EXPECT_EQ(program.fight.WarriorHP, c.after.WarriorHP);
    EXPECT_EQ(program.fight.WarriorMP, c.after.WarriorMP);
    EXPECT_EQ(program.fight.EnemyHP, c.after.EnemyHP);
    EXPECT_EQ(program.fight.EnemyMP, c.after.EnemyMP);
  }
}

}  // namespace
}  // namespace vandrelmoor::hardening
