// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/moves/fight_fixture.h"

namespace vandrelmoor::moves_test {
namespace {

// Checks the enemy's turn from the random number up to the finished move. The first tests take the
// two pure steps alone, turning a number into a move and testing that move against the enemy's
// points. The rest run EnemyTurn on a FightFixture and compare the points, the elapsed time, the
// traced prints and the screen. A turn that has to play a given move needs its random state
// arranged beforehand, either by ForcePicks or by a fixed clock and state, because EnemyTurn draws
// its own numbers.
TEST(EnemyMovePick, ScalesTheRandomNumberInSinglePrecision) {
  struct Case {
    float unit;
    int count;
    int pick;
  };
  // The picks count from 1: the product is cut to a whole number and one is added, so 0.5 of 6
  // gives 3 and then move 4. The largest unit below 1 must still give the last move, not one past
  // it.
  const std::vector<Case> cases{
      {0.0F, 6, 1},
      {0.5F, 6, 4},
      {0.99999994F, 6, 6},
      {0.99999994F, 7, 7},
      {0.99999994F, 8, 8},
      {0.125F, 8, 2},
      {0.12499999F, 8, 1},
      // 0xB49EC3 / 2^24, the first number of a program that has not reseeded.
      {0.7055475F, 7, 5},
      // 0xD55555 / 2^24 times 6 is 4.99999988 exactly, but rounds to 5.0 in single
      // precision.
      {static_cast<float>(0xD55555) / 16777216.0F, 6, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnemyMovePick(c.unit, c.count), c.pick) << c.unit << " of " << c.count;
  }
}

TEST(IsEnemyMoveUsable, TestsEachMoveAtItsBoundary) {
  struct Case {
    int move;
    std::int16_t enemy_mp;
    std::int16_t enemy_hp;
    bool usable;
  };
  // The limits are strict. Moves 1 and 2 need more than 10 MP, 3 more than 5, 6 and 7 more than
  // 30, and 8 more than 50. The heals, 4 and 5, look only at EnemyHP, which must be below 50, so
  // move 4 stays usable even at -30 MP. The limit is not always the price: move 1 needs 11 MP but
  // takes 5.
  const std::vector<Case> cases{
      {1, 10, 200, false}, {1, 11, 200, true}, {2, 10, 200, false}, {2, 11, 200, true},
      {3, 5, 200, false},  {3, 6, 200, true},  {4, 100, 50, false}, {4, 100, 49, true},
      {4, 3, 49, true},    {4, -30, -5, true}, {5, 100, 50, false}, {5, 0, 49, true},
      {6, 30, 200, false}, {6, 31, 200, true}, {7, 30, 200, false}, {7, 31, 200, true},
      {8, 50, 200, false}, {8, 51, 200, true}, {1, -1, 10, false},  {6, 1000, 10, true},
  };
  for (const Case& c : cases) {
    const FightState fight{100, 100, c.enemy_hp, c.enemy_mp, 30000};
    EXPECT_EQ(IsEnemyMoveUsable(c.move, fight), c.usable)
        << "move " << c.move << " at EnemyMP " << c.enemy_mp << ", EnemyHP " << c.enemy_hp;
  }
}

// Sets a random state whose picks at the fixture's clock are `picks`, each reseeded from
// the clock as the turn does; only the state's low byte survives a reseed.
void ForcePicks(FightFixture& fixture, const std::vector<int>& picks) {
  Console& console = fixture.console;
  // The reseed overwrites the bits above the low byte, so these 256 states cover every outcome the
  // clock allows. Each number drawn leaves a new low byte, which is why a list of picks has to be
  // tried in sequence from one starting state.
  for (std::uint32_t low = 0; low < 256; ++low) {
    console.SetRandomState(0x050000 | low);
    bool all = true;
    for (int pick : picks) {
      console.SeedRandomFromClock();
      all =
          all && EnemyMovePick(console.RandomUnit(), fixture.program.stage.EnemyMoveCount) == pick;
    }
    if (all) {
      // The trial draws have moved the state on, so the matching one is set again for the turn to
      // start from.
      console.SetRandomState(0x050000 | low);
      return;
    }
  }
  FAIL() << "no random state picks " << picks.front() << " first";
}

std::vector<Printed> Row(const std::vector<Printed>& prints, int row) {
  std::vector<Printed> on_row;
  for (const Printed& p : prints) {
    // A redrawn arena prints its frame rows from column 1.
    if (p.row == row && p.column > 1) on_row.push_back(p);
  }
  return on_row;
}

struct UsedMove {
  int stage;
  int move;
  FightState before;  // WarriorHP, WarriorMP, EnemyHP, EnemyMP, DelaySetting
  std::int16_t warrior_hp;
  std::int16_t enemy_hp;
  std::int16_t enemy_mp;
  std::string_view message;
  int column;
  bool arena_redrawn;  // the message and the flight are gone when the points drop
  bool warrior_whole;
  bool enemy_whole;
  std::int64_t counts;
};

// Points are not held at 0: move 8 takes a warrior with 5 HP to -45. The two rows for move 8
// separate the fixed time from the part that follows DelaySetting: 84 x 30000 + 1,500,000 is
// 4,020,000 counts, and 84 x 20000 + 1,500,000 is 3,180,000. The 84 is twice the 42 steps of a
// flight, and the fixed part is 30000 for each of the 50 points lost.
const std::vector<UsedMove> kUsedMoves{
    {5,
     1,
     {300, 200, 300, 11, 30000},
     290,
     300,
     6,
     "Enemy used : Arrow strike",
     50,
     false,
     false,
     true,
     2'820'000},
    {5,
     2,
     {300, 200, 300, 11, 30000},
     280,
     300,
     1,
     "Enemy used : Glowing stars",
     50,
     false,
     false,
     true,
     3'120'000},
    {5,
     3,
     {300, 200, 300, 6, 30000},
     290,
     300,
     1,
     "Enemy used : Water Bubbles",
     50,
     true,
     true,
     true,
     2'820'000},
    {5,
     4,
     {300, 200, 49, 3, 30000},
     300,
     59,
     -2,
     "Enemy used : Heal",
     50,
     false,
     true,
     false,
     600'000},
    {5,
     5,
     {300, 200, 49, 200, 30000},
     300,
     69,
     190,
     "Enemy : Super Heal",
     50,
     false,
     true,
     false,
     1'200'000},
    {5,
     6,
     {300, 200, 300, 31, 30000},
     270,
     300,
     1,
     "Enemy used : Double lazer",
     50,
     true,
     true,
     true,
     2'670'000},
    {3,
     7,
     {250, 170, 250, 31, 30000},
     220,
     250,
     1,
     "Enemy used : Blaster Arrow strike",
     40,
     false,
     false,
     true,
     3'420'000},
    {5,
     7,
     {300, 200, 300, 200, 30000},
     270,
     300,
     170,
     "Enemy used : Blaster Arrow strike",
     40,
     false,
     false,
     true,
     3'420'000},
    {5,
     8,
     {5, 200, 300, 51, 30000},
     -45,
     300,
     1,
     "Enemy used : Power Strike",
     40,
     false,
     false,
     true,
     4'020'000},
    {5,
     8,
     {300, 200, 300, 200, 20000},
     250,
     300,
     150,
     "Enemy used : Power Strike",
     40,
     false,
     false,
     true,
     3'180'000},
};

TEST(EnemyTurn, AUsableFirstPickIsPlayedWithItsCostMessageAndEffect) {
  for (const UsedMove& c : kUsedMoves) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " move " << c.move);
    FightFixture fixture(c.stage);
    fixture.program.fight = c.before;
    ForcePicks(fixture, {c.move});
    EnemyTurn(fixture.program);
    const FightState& after = fixture.program.fight;
    EXPECT_EQ(after.WarriorHP, c.warrior_hp);
    EXPECT_EQ(after.WarriorMP, c.before.WarriorMP);
    EXPECT_EQ(after.EnemyHP, c.enemy_hp);
    EXPECT_EQ(after.EnemyMP, c.enemy_mp);
    EXPECT_EQ(fixture.ElapsedUs(), c.counts * Console::kCountUs);
    const std::vector<Printed> prints = fixture.Prints();
    ASSERT_FALSE(prints.empty());
    EXPECT_EQ(prints.front().row, 25);
    EXPECT_EQ(prints.front().column, c.column);
    EXPECT_EQ(prints.front().colour, 12);
    EXPECT_EQ(prints.front().text, c.message);
    // The trace keeps the message even after the arena is redrawn over it, so the print and the
    // screen are checked separately; after a redraw the message's cells must read as blanks.
    const std::string shown =
        c.arena_redrawn ? std::string(c.message.size(), ' ') : std::string(c.message);
    EXPECT_EQ(fixture.ScreenText(25, c.column, static_cast<int>(c.message.size())), shown);
    EXPECT_EQ(fixture.WarriorWhole(), c.warrior_whole);
    EXPECT_EQ(fixture.EnemyWhole(), c.enemy_whole);
  }
}

struct Flight {
  int move;
  std::string_view text;  // code page 437
  int colour;
  bool erase;
  std::string_view remains;  // row 13, columns 21 to 62, when the turn ends
};

// The two blanks cover the third and fourth characters of the text, so a longer text leaves a
// trail. On the last step of move 7 the text fills columns 19 to 23 and the blanks fill 21 and 22,
// leaving the fifth character at 23; earlier steps left theirs at 24 and beyond. Move 6 prints no
// blanks, but its arena is redrawn, so nothing remains.
const std::vector<Flight> kFlights{
    {1, "\xAE--", 7, true, ""},
    {2, "***", 10, true, ""},
    {3, "OOO", 1, true, ""},
    {6, "====", 10, false, ""},
    {7, "\xAE--<<", 8, true, "  <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<"},
    {8, "<###===---", 7, true, "  ===-------------------------------------"},
};

TEST(EnemyTurn, ProjectilesFlyFromColumn60To19) {
  for (const Flight& c : kFlights) {
    SCOPED_TRACE(::testing::Message() << "move " << c.move);
    FightFixture fixture(5);
    ForcePicks(fixture, {c.move});
    EnemyTurn(fixture.program);
    const std::vector<Printed> flight = Row(fixture.Prints(), 13);
    // With blanks, the prints alternate text, blanks, text, blanks, so a step's text is at twice
    // its number; without them the step number is the index.
    const std::size_t prints_per_step = c.erase ? 2 : 1;
    ASSERT_EQ(flight.size(), 42 * prints_per_step);
    for (int step = 0; step < 42; ++step) {
      const Printed& text = flight[static_cast<std::size_t>(step) * prints_per_step];
      EXPECT_EQ(text.column, 60 - step) << "step " << step;
      EXPECT_EQ(text.colour, c.colour) << "step " << step;
      EXPECT_EQ(text.text, Utf8(c.text)) << "step " << step;
      if (c.erase) {
        const Printed& blanks = flight[static_cast<std::size_t>(step) * 2 + 1];
        EXPECT_EQ(blanks.column, 62 - step) << "step " << step;
        EXPECT_EQ(blanks.text, "  ") << "step " << step;
      }
    }
    const std::string remains = c.remains.empty() ? std::string(42, ' ') : std::string(c.remains);
    EXPECT_EQ(fixture.ScreenText(13, 21, 42), remains);
  }
}

// Picks worked out by hand from the clock and the state: each pick reseeds bits 8 to 23
// from the clock and keeps the low byte the previous number left.
TEST(EnemyTurn, RefusedPicksLeaveTheirMessagesAndTwoEndInLoadEnergy) {
  struct Case {
    std::string_view picks;
    int stage;
    std::uint32_t random_state;
    FightState before;
    std::int16_t enemy_hp;
    std::int16_t enemy_mp;
    std::vector<std::string> messages;  // printed on row 25 from column 50, in order
    std::string_view row_25;            // 26 characters from column 50 when the turn ends
  };
  // In the first case move 2 is refused at 10 MP, then move 4 is allowed at 40 HP and gives 50 HP
  // for 5 MP. The shorter message does not clear the longer one under it, so Heal over Glowing
  // stars reads as Healing stars. In the last case both picks are refused at 10 MP; the second
  // leaves no message of its own, and Load energy, padded to 26 characters, covers the first one
  // completely.
  const std::vector<Case> cases{
      {"2 then 4",
       1,
       0x050049,
       {200, 100, 40, 10, 30000},
       50,
       5,
       {"Enemy used : Glowing stars", "Enemy used : Heal"},
       "Enemy used : Healing stars"},
      {"3 then 5",
       3,
       0x050036,
       {250, 170, 49, 5, 30000},
       69,
       -5,
       {"Enemy used : Water Bubbles", "Enemy : Super Heal"},
       "Enemy : Super Heal Bubbles"},
      {"6 then 1",
       1,
       0x050003,
       {200, 100, 200, 10, 30000},
       200,
       30,
       {"Enemy used : Double lazer", "Enemy used : Load energy  "},
       "Enemy used : Load energy  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "picks " << c.picks);
    FightFixture fixture(c.stage, 45296.5);  // 12:34:56.5
    fixture.program.fight = c.before;
    fixture.console.SetRandomState(c.random_state);
    EnemyTurn(fixture.program);
    const FightState& after = fixture.program.fight;
    EXPECT_EQ(after.WarriorHP, c.before.WarriorHP);
    EXPECT_EQ(after.EnemyHP, c.enemy_hp);
    EXPECT_EQ(after.EnemyMP, c.enemy_mp);
    std::vector<std::string> messages;
    for (const Printed& p : Row(fixture.Prints(), 25)) {
      EXPECT_EQ(p.column, 50);
      messages.push_back(p.text);
    }
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(fixture.ScreenText(25, 50, 26), c.row_25);
  }
}

TEST(EnemyTurn, TwoRefusedPicksLoadTwentyEnergyWhateverTheStage) {
  for (int stage = 1; stage <= 5; ++stage) {
    SCOPED_TRACE(::testing::Message() << "stage " << stage);
    // Nothing but the fallback is usable: the heals need EnemyHP below 50, the rest MP.
    FightFixture fixture(stage);
    // Starting below zero shows that the 20 is added to the debt, -4 + 20 = 16, and not to a value
    // first raised to 0.
    fixture.program.fight.EnemyMP = -4;
    const FightState before = fixture.program.fight;
    // No picks are forced here: with every move refused, the turn must end the same way whichever
    // two numbers come up.
    EnemyTurn(fixture.program);
    EXPECT_EQ(fixture.program.fight.EnemyMP, 16);
    EXPECT_EQ(fixture.program.fight.EnemyHP, before.EnemyHP);
    EXPECT_EQ(fixture.program.fight.WarriorHP, before.WarriorHP);
    EXPECT_EQ(fixture.ElapsedUs(), 1'200'000 * Console::kCountUs);
    EXPECT_EQ(fixture.ScreenText(25, 50, 26), "Enemy used : Load energy  ");
  }
}

}  // namespace
}  // namespace vandrelmoor::moves_test
