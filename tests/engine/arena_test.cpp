// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/engine/arena_fixture.h"

namespace vandrelmoor::testing {
namespace {

// Checks what DrawArena and DrawStatus leave on the screen, read back as text rows, cell colours
// and single pixels. Each test builds an ArenaFixture, sets the fight values if the stage's own
// will not do, draws, and compares a copy of the pixels. The order of calls matters: DrawArena
// lays down the frame with a blank interior, and DrawStatus then paints its numbers and bars over
// it. DrawStatus alone does not clear everything an earlier call drew, so several tests call it
// twice to pin down what stays.
const std::string kBlockRow(80, '\xDB');

// A framed row: full blocks in columns 1 and 80, the texts at their columns, blanks between.
std::string Framed(std::initializer_list<std::pair<int, std::string_view>> texts = {}) {
  // Parentheses are needed here: braces would build a two-character string from the values 80 and
  // ' '.
  std::string row(80, ' ');
  row.front() = '\xDB';
  row.back() = '\xDB';
  for (const auto& [column, text] : texts) {
    // Columns count from 1 and string indexes from 0. The replaced length equals the text's, so
    // the row stays 80 long as long as the text ends by column 80: "Enemys HP :  200 " at column
    // 62 replaces 17 characters from index 61, which are columns 62 to 78. A longer text would
    // lengthen the row and fail the comparison.
    row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  }
  return row;
}

struct MoveListCase {
  std::size_t stage_index;
  std::vector<std::string_view> rows;  // text rows 2 to 9 from column 2; "" = empty
};

class FrameRows : public ::testing::TestWithParam<MoveListCase> {};

TEST_P(FrameRows, TwentySevenRowsOfEightyCharactersInDarkGrey) {
  const MoveListCase& param = GetParam();
  ArenaFixture arena(param.stage_index);
  DrawArena(arena.program);
  const ArenaPixels screen = arena.Screen();

  // Sized 31 so that the index is the row number. Index 0 is unused, and a row left empty here has
  // no full-row expectation.
  std::vector<std::string> expected(31);
  expected[1] = expected[10] = expected[17] = expected[27] = kBlockRow;
  // Every case must supply eight texts, because row - 2 runs from 0 to 7 without a bounds check.
  // An empty text replaces nothing, which leaves a blank framed row.
  for (int row = 2; row <= 9; ++row) {
    expected[static_cast<std::size_t>(row)] =
        Framed({{2, param.rows[static_cast<std::size_t>(row - 2)]}});
  }
  for (int row : {11, 12, 16, 18, 19, 20, 21, 24, 25, 26}) {
    expected[static_cast<std::size_t>(row)] = Framed();
  }
  for (int row = 1; row <= 27; ++row) {
    const std::string& want = expected[static_cast<std::size_t>(row)];
    // Skips rows 13 to 15, 22 and 23, where sprites and the bar share the row with the frame; they
    // are checked in part below.
    if (want.empty()) continue;
    EXPECT_EQ(TextRow(screen, row), want) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      // Colour 0 is the background, so blank cells have no text colour to compare.
      const int colour = CellColour(screen, row, column);
      if (colour != 0) {
        EXPECT_EQ(colour, 8) << "row " << row << ", column " << column;
      }
    }
  }
  // Rows 13-15 hold the fighters (columns 17-20 and 63-67), rows 22-23 the warrior's bar
  // (up to column 38 in stage 5).
  for (int row = 13; row <= 15; ++row) {
    const std::string text = TextRow(screen, row);
    // The three slices are columns 1 to 16, 21 to 62 and 68 to 80: everything beside and between
    // the fighters.
    EXPECT_EQ(text.substr(0, 16), Framed().substr(0, 16)) << "row " << row;
    EXPECT_EQ(text.substr(20, 42), std::string(42, ' ')) << "row " << row;
    EXPECT_EQ(text.substr(67), Framed().substr(67)) << "row " << row;
  }
  for (int row = 22; row <= 23; ++row) {
    const std::string text = TextRow(screen, row);
    EXPECT_EQ(text.front(), '\xDB') << "row " << row;
    EXPECT_EQ(text.substr(40), Framed().substr(40)) << "row " << row;
  }
  for (int row = 28; row <= 30; ++row) EXPECT_EQ(TextRow(screen, row), std::string(80, ' '));
  // The cursor ends on the first row below the 27-row frame.
  EXPECT_EQ(arena.console.CursorRow(), 28);
  EXPECT_EQ(arena.console.CursorColumn(), 1);
}

// The texts several stages share, each named after the row it appears on. Row 2 differs between
// stages, and so does row 3 in stage 5, so those are written out in the cases.
constexpr std::string_view kRow3 = " 2: Lightning bolt  10 MP";
constexpr std::string_view kRow4 = " 3: Flame wave  5 MP";
constexpr std::string_view kRow5 = " 4: Load energy  0 MP";
constexpr std::string_view kRow6 = " 5: Heal  5 MP";
constexpr std::string_view kRow7 = " 6: Super Heal  10 MP";
constexpr std::string_view kRow8 = " 7: Hyper blast  30 MP";
constexpr std::string_view kRow9 = " 8: Super Load Energy  10 MP";

// The spacing is part of the expectation: stages 3 and 4 print "40MP" where stage 5 prints " 40
// MP". Stage 1 has no move 8, hence its empty last row.
INSTANTIATE_TEST_SUITE_P(
    Stages, FrameRows,
    ::testing::Values(
        MoveListCase{0, {" 1: Arrow strike   5 MP", kRow3, kRow4, kRow5, kRow6, kRow7, kRow8, ""}},
        MoveListCase{1,
                     {" 1: Arrow strike   5 MP", kRow3, kRow4, kRow5, kRow6, kRow7, kRow8, kRow9}},
        MoveListCase{2,
                     {" 1: Arrow strike   5 MP              9: Magic Arrow Strike 40MP", kRow3,
                      kRow4, kRow5, kRow6, kRow7, kRow8, kRow9}},
        MoveListCase{3,
                     {" 1: Arrow strike   5 MP              9: Magic Arrow Strike 40MP", kRow3,
                      kRow4, kRow5, kRow6, kRow7, kRow8, kRow9}},
        MoveListCase{4,
                     {" 1: Arrow strike   5 MP              9: Magic Arrow Strike  40 MP",
                      " 2: Lightning bolt  10 MP            0: Ultimate Attack  70 MP", kRow4,
                      kRow5, kRow6, kRow7, kRow8, kRow9}}),
    [](const ::testing::TestParamInfo<MoveListCase>& info) {
      return "Stage" + std::to_string(info.param.stage_index + 1);
    });

// The row text starts at column 2 and has 37 characters before the second move, so that move
// starts at column 2 + 37 = 39.
TEST(FrameRows, LongerRowsPutTheirSecondMoveInColumn39) {
  ArenaFixture stage3(2);
  DrawArena(stage3.program);
  EXPECT_EQ(TextAt(stage3.Screen(), 2, 39, 2), "9:");
  ArenaFixture stage5(4);
  DrawArena(stage5.program);
  EXPECT_EQ(TextAt(stage5.Screen(), 2, 39, 2), "9:");
  EXPECT_EQ(TextAt(stage5.Screen(), 3, 39, 2), "0:");
}

// A run of equal colours along the bar's pixel rows, both ends included.
struct ColourRun {
  int from;
  int to;
  int colour;
};

struct BarCase {
  const char* name;
  // (WarriorHP, EnemyHP): DrawArena and DrawStatus with the first, DrawStatus alone with
  // each later one.
  std::vector<std::pair<std::int16_t, std::int16_t>> steps;
  std::vector<ColourRun> runs;  // x = 0 to 639; columns 1 and 80 hold the frame's full blocks
};

class StatusBars : public ::testing::TestWithParam<BarCase> {};

// The expected runs follow from two boxes. The warrior's spans x = 13 and WarriorHP + 3, the
// enemy's 635 - EnemyHP and 627, both ends included. With 200 each that gives 13 to 203 and 435 to
// 627.
TEST_P(StatusBars, ShowTheStatedColoursAcrossTheStrip) {
  const BarCase& param = GetParam();
  ArenaFixture arena(0);
  for (std::size_t i = 0; i < param.steps.size(); ++i) {
    arena.program.fight.WarriorHP = param.steps[i].first;
    arena.program.fight.EnemyHP = param.steps[i].second;
    // Only the first step draws the arena; a redraw before later steps would wipe the leftovers
    // that the two-step cases look for.
    if (i == 0) DrawArena(arena.program);
    DrawStatus(arena.program);
  }
  const ArenaPixels screen = arena.Screen();
  int x = 0;
  for (const ColourRun& run : param.runs) {
    // Each run must start where the one before it stopped, and the last must end at 639, so a gap
    // or overlap in a case's table fails instead of leaving pixels unchecked.
    ASSERT_EQ(run.from, x) << "runs must cover the strip";
    for (; x <= run.to; ++x) {
      for (int y = 350; y <= 357; ++y) {
        ASSERT_EQ(Pixel(screen, x, y), run.colour) << "x " << x << ", y " << y;
      }
    }
  }
  ASSERT_EQ(x, 640);
  // The strip's neighbours keep the frame's blank interior.
  for (int y : {349, 358}) {
    // From 8 to 631 leaves out the frame's blocks in columns 1 and 80, which are 8 pixels wide.
    for (int xx = 8; xx < 632; ++xx) ASSERT_EQ(Pixel(screen, xx, y), 0) << "x " << xx;
  }
}

// Low values turn a box round: WarriorHP 5 puts its moving end at 8, left of 13, and EnemyHP 3
// puts it at 632, right of 627. Ends beyond the screen are clipped, so -20 fills 0 to 13. Where
// the boxes overlap the warrior's colour shows. In the last two cases, pixels 8 to 12 and 628 to
// 632 from the first step remain, since the second step's redraw does not reach them.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusBars,
    ::testing::Values(
        BarCase{"StageOneStart",
                {{200, 200}},
                {{0, 7, 8},
                 {8, 12, 0},
                 {13, 203, 10},
                 {204, 434, 0},
                 {435, 627, 9},
                 {628, 631, 0},
                 {632, 639, 8}}},
        BarCase{"WarriorReachesTheEnemyArea",
                {{232, 200}},
                {{0, 7, 8},
                 {8, 12, 0},
                 {13, 235, 10},
                 {236, 434, 0},
                 {435, 627, 9},
                 {628, 631, 0},
                 {632, 639, 8}}},
        BarCase{
            "BoxesMeetInOnePixel",
            {{300, 332}},
            {{0, 7, 8}, {8, 12, 0}, {13, 303, 10}, {304, 627, 9}, {628, 631, 0}, {632, 639, 8}}},
        BarCase{
            "OverlapShowsTheWarrior",
            {{400, 400}},
            {{0, 7, 8}, {8, 12, 0}, {13, 403, 10}, {404, 627, 9}, {628, 631, 0}, {632, 639, 8}}},
        BarCase{"WarriorPastTheEnemyBar", {{700, 100}}, {{0, 7, 8}, {8, 12, 0}, {13, 639, 10}}},
        BarCase{
            "WarriorBelowTenGrowsLeft",
            {{5, 200}},
            {{0, 7, 8}, {8, 13, 10}, {14, 434, 0}, {435, 627, 9}, {628, 631, 0}, {632, 639, 8}}},
        BarCase{"WarriorFarBelowZeroClipsAtTheEdge",
                {{-20, 200}},
                {{0, 13, 10}, {14, 434, 0}, {435, 627, 9}, {628, 631, 0}, {632, 639, 8}}},
        BarCase{
            "EnemyBelowEightGrowsRight",
            {{200, 3}},
            {{0, 7, 8}, {8, 12, 0}, {13, 203, 10}, {204, 626, 0}, {627, 632, 9}, {633, 639, 8}}},
        BarCase{"EnemyFarBelowZeroClipsAtTheEdge",
                {{200, -10}},
                {{0, 7, 8}, {8, 12, 0}, {13, 203, 10}, {204, 626, 0}, {627, 639, 9}}},
        BarCase{"BothBarsShorten",
                {{200, 200}, {150, 100}},
                {{0, 7, 8},
                 {8, 12, 0},
                 {13, 153, 10},
                 {154, 534, 0},
                 {535, 627, 9},
                 {628, 631, 0},
                 {632, 639, 8}}},
        BarCase{"LongWarriorBarLeavesNothingBehind",
                {{300, 200}, {100, 200}},
                {{0, 7, 8},
                 {8, 12, 0},
                 {13, 103, 10},
                 {104, 434, 0},
                 {435, 627, 9},
                 {628, 631, 0},
                 {632, 639, 8}}},
        BarCase{
            "WarriorPixelsLeftOfTheBarStay",
            {{5, 200}, {20, 200}},
            {{0, 7, 8}, {8, 23, 10}, {24, 434, 0}, {435, 627, 9}, {628, 631, 0}, {632, 639, 8}}},
        BarCase{
            "EnemyPixelsRightOfTheBarStay",
            {{200, 3}, {200, 20}},
            {{0, 7, 8}, {8, 12, 0}, {13, 203, 10}, {204, 614, 0}, {615, 632, 9}, {633, 639, 8}}}),
    [](const ::testing::TestParamInfo<BarCase>& info) { return std::string(info.param.name); });

struct NumbersCase {
  const char* name;
  // In the order WarriorHP, WarriorMP, EnemyHP, EnemyMP, DelaySetting.
  FightState fight;
  std::string row19;
  std::string row20;
  std::string row21;
};

class StatusNumbers : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(StatusNumbers, SixLinesInLightCyan) {
  const NumbersCase& param = GetParam();
  ArenaFixture arena(0);
  arena.program.fight = param.fight;
  DrawArena(arena.program);
  DrawStatus(arena.program);
  const ArenaPixels screen = arena.Screen();
  EXPECT_EQ(TextRow(screen, 19), param.row19);
  EXPECT_EQ(TextRow(screen, 20), param.row20);
  EXPECT_EQ(TextRow(screen, 21), param.row21);
  for (int row = 19; row <= 21; ++row) {
    // Columns 1 and 80 are left out because the frame there has its own colour.
    for (int column = 2; column <= 79; ++column) {
      const int colour = CellColour(screen, row, column);
      if (colour != 0) {
        EXPECT_EQ(colour, 11) << "row " << row << ", column " << column;
      }
    }
  }
  EXPECT_EQ(arena.console.TextColor(), 11);
}

// A number is printed with a blank or a minus sign before it and a blank after it, so 200 takes
// five characters and -5 takes three. The longest enemy line, "Enemys HP :  32767 ", has 19
// characters from column 62, so its closing blank lands on column 80 and replaces the frame's
// block there.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusNumbers,
    ::testing::Values(NumbersCase{"StageOneStart",
                                  {200, 100, 200, 100, 30000},
                                  Framed({{3, "Warriors HP :  200 "}, {62, "Enemys HP :  200 "}}),
                                  Framed({{3, "Warriors MP :  100 "}, {62, "Enemys MP :  100 "}}),
                                  Framed({{3, "Hit Points ( 200 )"}, {60, "Hit Points ( 200 )"}})},
                      NumbersCase{"NegativeAndLongestNumbers",
                                  {-5, -32768, 32767, 0, 30000},
                                  Framed({{3, "Warriors HP : -5 "}, {62, "Enemys HP :  32767 "}}),
                                  Framed({{3, "Warriors MP : -32768 "}, {62, "Enemys MP :  0 "}}),
                                  Framed({{3, "Hit Points (-5 )"}, {60, "Hit Points ( 32767 )"}})}),
    [](const ::testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

// With 10, the closing bracket of "Hit Points ( 10 )" stands in column 19. With 9 the text is one
// shorter and its bracket goes to column 18, while column 19 keeps the old one. On row 19 the
// leftover character is a blank, so only the spacing shows it.
TEST(StatusNumbers, ADigitLostBetweenCallsLeavesASecondBracketOnRow21) {
  ArenaFixture arena(0);
  arena.program.fight.WarriorHP = 10;
  arena.program.fight.EnemyHP = 100;
  DrawArena(arena.program);
  DrawStatus(arena.program);
  arena.program.fight.WarriorHP = 9;
  arena.program.fight.EnemyHP = 99;
  DrawStatus(arena.program);
  const ArenaPixels screen = arena.Screen();
  EXPECT_EQ(TextRow(screen, 19), Framed({{3, "Warriors HP :  9  "}, {62, "Enemys HP :  99  "}}));
  EXPECT_EQ(TextRow(screen, 21), Framed({{3, "Hit Points ( 9 ))"}, {60, "Hit Points ( 99 ))"}}));

  // DrawArena blanks the interior first, so the old bracket is gone.
  DrawArena(arena.program);
  DrawStatus(arena.program);
  EXPECT_EQ(TextRow(arena.Screen(), 21),
            Framed({{3, "Hit Points ( 9 )"}, {60, "Hit Points ( 99 )"}}));
}

// Row 25 and the gap between the fighters on row 13 hold text that must survive a status update
// made without redrawing the arena.
TEST(StatusNumbers, LeaveTheRestOfTheArenaAlone) {
  ArenaFixture arena(0);
  DrawArena(arena.program);
  arena.console.SetTextColor(12);
  arena.console.LocateText(25, 3);
  arena.console.PrintText("Warrior used : Arrow strike", true);
  arena.console.LocateText(13, 30);
  arena.console.PrintText("--\x10", true);
  DrawStatus(arena.program);
  EXPECT_EQ(TextRow(arena.Screen(), 25), Framed({{3, "Warrior used : Arrow strike"}}));
  EXPECT_EQ(TextAt(arena.Screen(), 13, 30, 3), "--\x10");
}

}  // namespace
}  // namespace vandrelmoor::testing
