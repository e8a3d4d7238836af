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

// Checks which key gives which warrior move, when a move is refused, and what playing it does to
// the points, the time, the prints and the sprites. FindWarriorMove turns a key into a stage's
// entry, IsRefused weighs that entry against the MP, and PlayWarriorMove carries the move out on
// the program. The playing tests build a new FightFixture for each case, so points and colour
// cycles start afresh. The table here is indexed by the digit's value, which puts the move of key
// 0 first.
constexpr std::array<WarriorMove, 10> kByKeyDigit{
    WarriorMove::UltimateAttack,  // "0"
    WarriorMove::ArrowStrike,
    WarriorMove::LightningBolt,
    WarriorMove::FlameWave,
    WarriorMove::LoadEnergy,
    WarriorMove::Heal,
    WarriorMove::SuperHeal,
    WarriorMove::HyperBlast,
    WarriorMove::SuperLoadEnergy,
    WarriorMove::MagicArrowStrike,
};

TEST(FindWarriorMove, EachStageOffersItsKeysOnly) {
  const std::array<std::string_view, 5> offered{"1234567", "12345678", "123456789", "123456789",
                                                "1234567890"};
  for (int stage = 1; stage <= 5; ++stage) {
    for (char digit = '0'; digit <= '9'; ++digit) {
      SCOPED_TRACE(::testing::Message() << "stage " << stage << " key " << digit);
      const WarriorMoveEntry* entry =
          FindWarriorMove(kStages[static_cast<std::size_t>(stage - 1)], std::string(1, digit));
      // Both directions are tested for all ten digits, so a move offered a stage too early fails
      // as surely as one that is absent.
      if (offered[static_cast<std::size_t>(stage - 1)].find(digit) == std::string_view::npos) {
        EXPECT_EQ(entry, nullptr);
      } else {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->move, kByKeyDigit[static_cast<std::size_t>(digit - '0')]);
      }
    }
  }
  // The last stage offers every digit, so a null result here comes from the key's form and not
  // from the stage. The key that begins with a zero byte needs its length given, or the view would
  // end before its first byte. The key 12 must not be taken for its first digit.
  for (std::string_view key : {std::string_view(""), std::string_view("a"),
                               std::string_view("\0H", 2), std::string_view("12")}) {
    EXPECT_EQ(FindWarriorMove(kStages[4], key), nullptr) << "key of " << key.size() << " bytes";
  }
}

TEST(FindWarriorMove, RefusesTestedMovesBelowTheirCostOnly) {
  struct Case {
    char key;
    std::int16_t mp;
    bool refused;
  };
  // A move that is tested is allowed at exactly its cost: key 7 is refused at 29 MP and allowed at
  // 30. Keys 4, 5 and 6 are not tested, so the heals may take the MP below zero, while key 8 is
  // refused at 4 MP although playing it adds 40.
  const std::vector<Case> cases{
      {'1', 4, true},   {'1', 5, false},  {'2', 4, true},   {'2', 9, true},   {'2', 10, false},
      {'3', 4, true},   {'3', 5, false},  {'4', 4, false},  {'4', -7, false}, {'5', 4, false},
      {'5', -1, false}, {'6', 4, false},  {'7', 4, true},   {'7', 29, true},  {'7', 30, false},
      {'8', 4, true},   {'8', 10, false}, {'9', 4, true},   {'9', 39, true},  {'9', 40, false},
      {'0', 4, true},   {'0', 69, true},  {'0', 70, false},
  };
  for (const Case& c : cases) {
    const WarriorMoveEntry* entry = FindWarriorMove(kStages[4], std::string(1, c.key));
    ASSERT_NE(entry, nullptr) << c.key;
    EXPECT_EQ(IsRefused(*entry, c.mp), c.refused) << "key " << c.key << " at MP " << c.mp;
  }
}

struct MoveCase {
  int stage;
  char key;
  FightState before;  // WarriorHP, WarriorMP, EnemyHP, EnemyMP, DelaySetting
  std::int16_t warrior_hp;
  std::int16_t warrior_mp;
  std::int16_t enemy_hp;
  std::string_view message;
  std::int64_t counts;  // DelayCount counts of the whole move
};

// DelaySetting 30000 as in every stage, and 20000 to tell the fixed counts from it.
const std::vector<MoveCase> kMoveCases{
    {1, '1', {200, 100, 200, 100, 30000}, 200, 95, 190, "Arrow strike", 2'820'000},
    {1, '1', {200, 100, 200, 100, 20000}, 200, 95, 190, "Arrow strike", 1'980'000},
    {1, '1', {200, 5, 200, 100, 30000}, 200, 0, 190, "Arrow strike", 2'820'000},
    {1, '1', {200, 100, 5, 100, 30000}, 200, 95, -5, "Arrow strike", 2'820'000},
    {1, '2', {200, 100, 200, 100, 30000}, 200, 90, 180, "Lightning bolt", 3'120'000},
    {1, '2', {200, 100, 200, 100, 20000}, 200, 90, 180, "Lightning bolt", 2'280'000},
    {1, '3', {200, 100, 200, 100, 30000}, 200, 95, 190, "Flame wave", 6'060'000},
    {1, '3', {200, 100, 200, 100, 20000}, 200, 95, 190, "Flame wave", 4'020'000},
    {1, '4', {200, 100, 200, 100, 30000}, 200, 120, 200, "Load energy", 1'200'000},
    {1, '4', {200, -3, 200, 100, 20000}, 200, 17, 200, "Load energy", 800'000},
    {1, '5', {200, 100, 200, 100, 30000}, 210, 95, 200, "Heal", 600'000},
    {1, '5', {200, 4, 200, 100, 20000}, 210, -1, 200, "Heal", 400'000},
    {1, '6', {200, 4, 200, 100, 30000}, 220, -6, 200, "Super Heal", 1'200'000},
    {1, '7', {200, 100, 200, 100, 30000}, 200, 70, 170, "Hyper blast", 4'320'000},
    {1, '7', {200, 30, 200, 100, 20000}, 200, 0, 170, "Hyper blast", 2'880'000},
    {2, '8', {200, 100, 200, 100, 30000}, 200, 140, 200, "Super Load energy", 3'000'000},
    {3, '9', {200, 100, 200, 100, 30000}, 200, 60, 160, "Magic Arrow strike", 3'720'000},
    {3, '9', {200, 100, 200, 100, 20000}, 200, 60, 160, "Magic Arrow strike", 2'880'000},
    {5, '0', {300, 70, 300, 200, 30000}, 300, 0, 230, "Ultimate Attack", 11'520'000},
    {5, '0', {300, 100, 300, 200, 20000}, 300, 30, 230, "Ultimate Attack", 10'680'000},
};

TEST(PlayWarriorMove, TakesItsCostNamesItselfAndAppliesItsEffectAtItsPace) {
  for (const MoveCase& c : kMoveCases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " at MP " << c.before.WarriorMP
                                      << ", DelaySetting " << c.before.DelaySetting);
    FightFixture fixture(c.stage);
    fixture.program.fight = c.before;
    // The entry is used without a null check, so a row's key must be one its stage offers: 8 needs
    // stage 2 or later, 9 stage 3 and 0 stage 5. The move is played directly, without asking
    // IsRefused.
    PlayWarriorMove(fixture.program, FindWarriorMove(fixture.program.stage, {&c.key, 1})->move);
    const FightState& after = fixture.program.fight;
    EXPECT_EQ(after.WarriorHP, c.warrior_hp);
    EXPECT_EQ(after.WarriorMP, c.warrior_mp);
    EXPECT_EQ(after.EnemyHP, c.enemy_hp);
    EXPECT_EQ(after.EnemyMP, c.before.EnemyMP);
    // For the Arrow strike the time is 84 x DelaySetting plus 30000 for each of its 10 points:
    // 2,520,000 + 300,000 at 30000, and 1,680,000 + 300,000 at 20000. The Hyper blast scales as a
    // whole, 144 x DelaySetting, which gives 4,320,000 and 2,880,000.
    EXPECT_EQ(fixture.ElapsedUs(), c.counts * Console::kCountUs);
    const std::vector<Printed> prints = fixture.Prints();
    ASSERT_FALSE(prints.empty());
    EXPECT_EQ(prints.front().row, 25);
    EXPECT_EQ(prints.front().column, 3);
    EXPECT_EQ(prints.front().colour, 12);
    EXPECT_EQ(prints.front().text, "Warrior used : " + std::string(c.message));
  }
}

// Every point is drawn before and after its pause, and none is held back at 0.
TEST(PlayWarriorMove, DamageCountsDownPastZeroOnePointAtATime) {
  FightFixture fixture(1);
  fixture.program.fight.EnemyHP = 5;
  PlayWarriorMove(fixture.program, WarriorMove::ArrowStrike);
  std::vector<std::string> shown;
  for (const Printed& p : fixture.Prints()) {
    // This cell shows EnemyHP. Ten points from 5 down to -5, each printed twice, make the 20
    // entries expected; the starting 5 is not among them because the panel was drawn before the
    // mark.
    if (p.row == 19 && p.column == 74) shown.push_back(p.text);
  }
  const std::vector<std::string> expected{" 4 ", " 4 ", " 3 ", " 3 ", " 2 ", " 2 ", " 1 ",
                                          " 1 ", " 0 ", " 0 ", "-1 ", "-1 ", "-2 ", "-2 ",
                                          "-3 ", "-3 ", "-4 ", "-4 ", "-5 ", "-5 "};
  EXPECT_EQ(shown, expected);
}

enum class Colours : std::uint8_t { Fixed, Cycling };

struct ProjectileCase {
  int stage;
  std::vector<WarriorMove> played_before;
  WarriorMove move;
  std::string_view text;  // code page 437
  int erase_offset;
  Colours colours;
  int first_colour;  // the fixed colour, or the cycle's first of 1..15
};

// The Magic Arrow strike keeps its place in the cycle from one play to the next. Its 42 steps from
// colour 1 end on 12, so the second play starts on 13; after two plays 84 % 15 = 9, so the third
// starts on 10, and the Hyper blast played in between changes nothing. The Hyper blast itself
// starts on 1 again each time. An Ultimate Attack also moves the Magic Arrow's cycle, here to 12.
const std::vector<ProjectileCase> kProjectileCases{
    {1, {}, WarriorMove::ArrowStrike, "--\x10", 2, Colours::Fixed, 7},
    {1, {}, WarriorMove::LightningBolt, "-O", 2, Colours::Fixed, 14},
    {1, {}, WarriorMove::FlameWave, "=\xB2", 2, Colours::Fixed, 4},
    {1, {}, WarriorMove::HyperBlast, "-=\xB2", 3, Colours::Cycling, 1},
    {1, {WarriorMove::HyperBlast}, WarriorMove::HyperBlast, "-=\xB2", 3, Colours::Cycling, 1},
    {3, {}, WarriorMove::MagicArrowStrike, "->-\x10", 2, Colours::Cycling, 1},
    {3,
     {WarriorMove::MagicArrowStrike},
     WarriorMove::MagicArrowStrike,
     "->-\x10",
     2,
     Colours::Cycling,
     13},
    {3,
     {WarriorMove::MagicArrowStrike, WarriorMove::HyperBlast, WarriorMove::MagicArrowStrike},
     WarriorMove::MagicArrowStrike,
     "->-\x10",
     2,
     Colours::Cycling,
     10},
    {5,
     {WarriorMove::MagicArrowStrike},
     WarriorMove::UltimateAttack,
     ">####====-->",
     2,
     Colours::Fixed,
     7},
    {5,
     {WarriorMove::UltimateAttack},
     WarriorMove::MagicArrowStrike,
     "->-\x10",
     2,
     Colours::Cycling,
     12},
};

TEST(PlayWarriorMove, ProjectilesFlyFromColumn20To61InTheirColours) {
  for (const ProjectileCase& c : kProjectileCases) {
    SCOPED_TRACE(::testing::Message() << "move " << static_cast<int>(c.move) << " after "
                                      << c.played_before.size() << " moves");
    FightFixture fixture(c.stage);
    fixture.program.fight.WarriorMP = 1000;
    for (WarriorMove before : c.played_before) PlayWarriorMove(fixture.program, before);
    // The earlier moves are played only for the colour they leave behind; without a new mark their
    // flights would be counted with the one under test.
    fixture.Mark();
    PlayWarriorMove(fixture.program, c.move);
    std::vector<Printed> flight;
    for (const Printed& p : fixture.Prints()) {
      // Row 13 of a redrawn arena is a frame row printed from column 1.
      if (p.row == 13 && p.column > 1) flight.push_back(p);
    }
    ASSERT_EQ(flight.size(), 84U);
    for (int step = 0; step < 42; ++step) {
      const Printed& text = flight[static_cast<std::size_t>(2 * step)];
      const Printed& blanks = flight[static_cast<std::size_t>(2 * step + 1)];
      // The cycle runs from 1 to 15 and skips 0, which would be invisible on black: from 13 the
      // steps give 13, 14, 15 and then (12 + 3) % 15 + 1 = 1.
      const int colour =
          c.colours == Colours::Fixed ? c.first_colour : (c.first_colour - 1 + step) % 15 + 1;
      EXPECT_EQ(text.column, 20 + step) << "step " << step;
      EXPECT_EQ(text.colour, colour) << "step " << step;
      EXPECT_EQ(text.text, Utf8(c.text)) << "step " << step;
      // The blanks fall behind the projectile, which flies to the right: at step 0 the text starts
      // at column 20 and an offset of 2 clears columns 18 and 19.
      EXPECT_EQ(blanks.column, 20 + step - c.erase_offset) << "step " << step;
      EXPECT_EQ(blanks.text, "  ") << "step " << step;
    }
  }
}

// What a move leaves for the fight loop to clear: the warrior's sprite is put back after
// every projectile step, the enemy's only by the Flame wave or a redrawn arena, and the
// pulses leave their dark circle on the warrior's corner.
TEST(PlayWarriorMove, LeavesTheFightersAsTheyWerePutBack) {
  struct Case {
    int stage;
    WarriorMove move;
    bool warrior_whole;
    bool enemy_whole;
    std::string_view message_left;  // on row 25 from column 3; "" when the arena was redrawn
  };
  const std::vector<Case> cases{
      {1, WarriorMove::ArrowStrike, true, false, "Warrior used : Arrow strike"},
      {1, WarriorMove::LightningBolt, true, true, ""},
      {1, WarriorMove::FlameWave, true, true, "Warrior used : Flame wave"},
      {1, WarriorMove::LoadEnergy, false, true, "Warrior used : Load energy"},
      {1, WarriorMove::Heal, false, true, "Warrior used : Heal"},
      {1, WarriorMove::HyperBlast, true, true, ""},
      {3, WarriorMove::MagicArrowStrike, true, false, "Warrior used : Magic Arrow strike"},
      {5, WarriorMove::UltimateAttack, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "move " << static_cast<int>(c.move));
    FightFixture fixture(c.stage);
    PlayWarriorMove(fixture.program, c.move);
    EXPECT_EQ(fixture.WarriorWhole(), c.warrior_whole);
    EXPECT_EQ(fixture.EnemyWhole(), c.enemy_whole);
    // Padding to 40 characters also proves that nothing follows the message, and an empty one
    // stands for a fully blank stretch. A message longer than 40 would make the unsigned
    // subtraction wrap; the longest here has 33.
    const std::string expected =
        std::string(c.message_left) + std::string(40 - c.message_left.size(), ' ');
    EXPECT_EQ(fixture.ScreenText(25, 3, 40), expected);
  }
}

}  // namespace
}  // namespace vandrelmoor::moves_test
