// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>

#include "tests/engine/arena_fixture.h"

namespace vandrelmoor::testing {
namespace {

// The five values as one comparable, printable tuple.
std::tuple<int, int, int, int, int> Values(const FightState& f) {
  // DelaySetting is included, so a test for "nothing changed" covers it too.
  return {f.WarriorHP, f.WarriorMP, f.EnemyHP, f.EnemyMP, f.DelaySetting};
}

// Runs FightLoop on a fresh arena with scripted keys. Tests change the fight values and queue the
// presses on host.inner before calling Run, then read the result from program.fight and from the
// screens saved at each key wait.
struct LoopFixture : ArenaFixture {
  using ArenaFixture::ArenaFixture;

  // Runs the fight loop: true when it returned, false when the keys ran out at a wait.
  bool Run() {
    // FightLoop returns once a fighter is down. In an undecided fight it keeps asking for keys,
    // and when the script has none left the wait ends the program by throwing ProgramEnded with
    // status 3. False is therefore the normal result for most tests here.
    try {
      FightLoop(program);
      return true;
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 3);
      return false;
    }
  }
};

const std::string kBlockRow(80, '\xDB');
const std::string kEmptyFramedRow = "\xDB" + std::string(78, ' ') + "\xDB";

struct NoMoveCase {
  std::size_t stage_index;
  const char* key;
};

class NoMoveKeys : public ::testing::TestWithParam<NoMoveCase> {};

TEST_P(NoMoveKeys, RedrawAndWaitAgainWithNothingChanged) {
  LoopFixture loop(GetParam().stage_index);
  loop.host.inner.PressWhenIdle(GetParam().key);
  // Shift queues nothing, so ReadKey polls an empty queue: that must not end the run.
  loop.host.inner.StopWhenExhausted(false);
  // Leave a mark on the screen while the first round waits; the next round must clear it.
  loop.host.on_key_wait = [&loop](std::size_t index) {
    if (index == 0) loop.console.FillBox(300, 400, 340, 410, 5);
  };
  const FightState before = loop.program.fight;

  EXPECT_FALSE(loop.Run());
  EXPECT_EQ(Values(loop.program.fight), Values(before));
  EXPECT_EQ(loop.host.count_waits, 0) << "a move or an enemy turn played";
  // One wait took the key and the next ran out of keys; a refusal pause would have added a third.
  ASSERT_EQ(loop.host.key_waits.size(), 2U);
  EXPECT_EQ(loop.host.key_waits[1].limit_us, 0);
  EXPECT_EQ(loop.host.key_waits[1].pixels, loop.host.key_waits[0].pixels);
  EXPECT_EQ(TextRow(loop.host.key_waits[1].Screen(), 1), kBlockRow);
  EXPECT_EQ(loop.console.QueuedKeyCount(), 0U);
}

// The digits are ones with no move in that stage's list, such as 9 in stage 2. Stage 5 uses all
// ten digits, so it is tried with a letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, NoMoveKeys,
    ::testing::Values(NoMoveCase{0, "8"}, NoMoveCase{0, "0"}, NoMoveCase{1, "0"},
                      NoMoveCase{1, "9"}, NoMoveCase{2, "0"}, NoMoveCase{3, "0"},
                      NoMoveCase{4, "a"}, NoMoveCase{0, "Enter"}, NoMoveCase{0, "Left"},
                      NoMoveCase{2, "F1"}, NoMoveCase{0, "Shift"}),
    [](const ::testing::TestParamInfo<NoMoveCase>& info) {
      return "Stage" + std::to_string(info.param.stage_index + 1) + "Key" + info.param.key;
    });

TEST(FightLoop, RefusesAMoveForLowMagicPoints) {
  LoopFixture loop(0);
  // One point short of the 30 that Hyper blast costs.
  loop.program.fight.WarriorMP = 29;
  loop.host.inner.PressWhenIdle("7");
  const FightState before = loop.program.fight;

  EXPECT_FALSE(loop.Run());
  EXPECT_EQ(Values(loop.program.fight), Values(before));
  EXPECT_EQ(loop.host.count_waits, 0) << "a move or an enemy turn played";
  // The waits are the choice of a move, the refusal pause and the next round's choice.
  ASSERT_EQ(loop.host.key_waits.size(), 3U);
  const RecordingHost::KeyWait& pause = loop.host.key_waits[1];
  EXPECT_EQ(pause.limit_us, 3'000'000);
  EXPECT_EQ(TextAt(pause.Screen(), 25, 1, 33), "\xDB To low MP to use that attack.  ");
  // The message has 29 characters and starts in column 3, after the frame and a blank.
  for (int column = 3; column < 3 + 29; ++column) {
    const int colour = CellColour(pause.Screen(), 25, column);
    if (colour != 0) {
      EXPECT_EQ(colour, 11) << "column " << column;
    }
  }
  EXPECT_EQ(pause.cursor_row, 26);
  EXPECT_EQ(pause.cursor_column, 1);
  // The pause ran its full 3 seconds; then the arena was drawn afresh.
  EXPECT_EQ(loop.host.inner.Now(), 3'000'000);
  EXPECT_EQ(TextRow(loop.host.key_waits[2].Screen(), 25), kEmptyFramedRow);
}

TEST(FightLoop, AKeyPressedDuringTheRefusalPauseEndsItAndWaitsForTheNextPress) {
  LoopFixture loop(0);
  loop.program.fight.WarriorMP = 29;
  // The "7" is refused at once. The "1" cuts the pause short but stays queued, and the next wait
  // wants a fresh press, which Enter gives at 60 s. ReadKey then takes the older "1": MP goes from
  // 29 to 24, and enemy HP from 200 to 190.
  loop.host.inner.PressAt(0, "7");
  loop.host.inner.PressAt(1'000'000, "1");
  loop.host.inner.PressAt(60'000'000, "Enter");

  EXPECT_FALSE(loop.Run());
  ASSERT_GE(loop.host.key_waits.size(), 3U);
  EXPECT_EQ(loop.host.key_waits[1].limit_us, 3'000'000);
  // The "1" ended the pause at 1 s and was read after the Enter: an Arrow strike.
  EXPECT_EQ(loop.program.fight.WarriorMP, 24);
  EXPECT_EQ(loop.program.fight.EnemyHP, 190);
  EXPECT_EQ(loop.console.QueuedKeyCount(), 1U);
  EXPECT_EQ(loop.console.ReadKey(), "\r");
}

TEST(FightLoop, AcceptedMoveRedrawsAndTheEnemyAnswers) {
  LoopFixture loop(0);
  loop.host.inner.PressWhenIdle("1");

  EXPECT_FALSE(loop.Run());
  EXPECT_EQ(loop.program.fight.WarriorMP, 95);
  EXPECT_EQ(loop.program.fight.EnemyHP, 190);
  // The enemy's choice is not fixed, so either a changed WarriorHP or a changed EnemyMP counts as
  // its turn.
  EXPECT_TRUE(loop.program.fight.WarriorHP != 200 || loop.program.fight.EnemyMP != 100)
      << "the enemy did not move";
  ASSERT_EQ(loop.host.key_waits.size(), 2U);
  const ArenaPixels next_round = loop.host.key_waits[1].Screen();
  EXPECT_EQ(TextAt(next_round, 19, 62, 17), "Enemys HP :  190 ");
  EXPECT_EQ(TextAt(next_round, 20, 3, 18), "Warriors MP :  95 ");
  // Columns 21 to 62, the space between the fighters, are blank again.
  EXPECT_EQ(TextRow(next_round, 13).substr(20, 42), std::string(42, ' '));
  EXPECT_EQ(TextRow(next_round, 25), kEmptyFramedRow);
}

TEST(FightLoop, AKeyPressedDuringAMoveIsAnsweredAfterTheNextPress) {
  LoopFixture loop(0);
  loop.host.inner.PressAt(0, "4");        // Load energy: 20 points, 1.2 s of pulses
  loop.host.inner.PressAt(100'000, "5");  // during the pulses
  // Late enough for the move and the enemy's answer to be over, so this press meets the next
  // round's wait.
  loop.host.inner.PressAt(60'000'000, "Enter");

  EXPECT_FALSE(loop.Run());
  // Load energy +20, then the queued "5", a Heal costing 5; the Enter is still queued.
  EXPECT_EQ(loop.program.fight.WarriorMP, 115);
  EXPECT_EQ(loop.console.QueuedKeyCount(), 1U);
  EXPECT_EQ(loop.console.ReadKey(), "\r");
}

TEST(FightLoop, EndsRightAfterTheWinningMoveWithoutAnEnemyTurn) {
  LoopFixture loop(0);
  loop.program.fight.EnemyHP = 5;
  loop.host.inner.PressWhenIdle("1");

  EXPECT_TRUE(loop.Run());
  // Arrow strike takes 10 from 5, and the value is not held at 0.
  EXPECT_EQ(loop.program.fight.EnemyHP, -5);
  EXPECT_EQ(loop.program.fight.WarriorHP, 200);
  EXPECT_EQ(loop.program.fight.EnemyMP, 100);
  EXPECT_EQ(loop.host.key_waits.size(), 1U);
}

// Zero already counts as down, and so does a negative value; the last pair has both fighters down.
TEST(FightLoop, ReturnsAtOnceWhenAFighterIsAlreadyDown) {
  for (const auto& [warrior_hp, enemy_hp] : {std::pair{0, 50}, {50, 0}, {-3, -3}}) {
    LoopFixture loop(0);
    loop.program.fight.WarriorHP = static_cast<std::int16_t>(warrior_hp);
    loop.program.fight.EnemyHP = static_cast<std::int16_t>(enemy_hp);
    EXPECT_TRUE(loop.Run());
    EXPECT_TRUE(loop.host.key_waits.empty());
    // The fixture sets the screen mode but draws no frame, so a blank row 1 shows that the loop
    // left before its first DrawArena.
    EXPECT_EQ(TextRow(loop.Screen(), 1), std::string(80, ' ')) << "the arena was drawn";
  }
}

}  // namespace
}  // namespace vandrelmoor::testing
