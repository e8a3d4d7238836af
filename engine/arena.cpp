// SPDX-License-Identifier: GPL-2.0-or-later
// The arena screen and the status panel.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/places.h"

namespace vandrelmoor {
namespace {

constexpr int kColumns = 80;
constexpr char kFullBlock = '\xDB';  // code page 437's full block
constexpr int kFrameColour = 8;      // dark grey

// Pixel rows of both HP bars: text row 22's upper half.
constexpr int kBarTop = 350;
constexpr int kBarBottom = 357;
constexpr int kWarriorBarLeft = 13;
// The enemy's bar area; the warrior's area ends just left of it.
constexpr int kEnemyAreaLeft = 235;
constexpr int kEnemyBarRight = 627;
constexpr int kWarriorBarColour = 10;  // light green
constexpr int kEnemyBarColour = 9;     // light blue
constexpr int kStatusColour = 11;      // light cyan

std::string FullBlockRow() {
  return std::string(kColumns, kFullBlock);
}

// The full block, the text from column 2 padded with blanks, the full block in column 80.
std::string FramedRow(std::string_view text) {
  std::string row(kColumns, ' ');
  row.front() = kFullBlock;
  row.back() = kFullBlock;
  row.replace(1, std::min<std::size_t>(text.size(), kColumns - 2), text.substr(0, kColumns - 2));
  return row;
}

void WarriorBox(Console& console, const FightState& fight) {
  console.FillBox(kWarriorBarLeft, kBarTop, fight.WarriorHP + 3, kBarBottom, kWarriorBarColour);
}

void StatusLine(Console& console, int row, int column, std::string_view label,
                std::int16_t number) {
  console.LocateText(row, column);
  console.PrintText(label, false);
  console.PrintNumber(number, true);
}

void HitPointsLine(Console& console, int column, std::int16_t number) {
  console.LocateText(21, column);
  console.PrintText("Hit Points (", false);
  console.PrintNumber(number, false);
  console.PrintText(")", true);
}

}  // namespace

void DrawArena(StageProgram& program) {
  Console& console = program.console;
  console.SetScreenMode(ScreenMode::ArenaMode);
  console.ClearScreen();
  console.SetTextColor(kFrameColour);

  // 27 rows of exactly 80 characters, each with a line end: the line end after a full row
  // only completes the pending wrap, so the rows land on text rows 1 to 27.
  const std::string full_block_row = FullBlockRow();
  const std::string empty_row = FramedRow("");
  console.PrintText(full_block_row, true);
  for (std::string_view text : program.stage.MoveListRows) console.PrintText(FramedRow(text), true);
  console.PrintText(full_block_row, true);
  for (int row = 11; row <= 16; ++row) console.PrintText(empty_row, true);
  console.PrintText(full_block_row, true);
  for (int row = 18; row <= 26; ++row) console.PrintText(empty_row, true);
  console.PrintText(full_block_row, true);

  WarriorBox(console, program.fight);
  console.PutSprite(kWarriorX, kWarriorY, program.WarriorSprite);
  console.PutSprite(kEnemyX, kEnemyY, program.EnemySprite);
}

void DrawStatus(StageProgram& program) {
  Console& console = program.console;
  const FightState& fight = program.fight;
  console.SetTextColor(kStatusColour);

  // The warrior's area up to the enemy's is cleared whole, so no pixel of an earlier,
  // longer bar stays. Left of x = 13 nothing is cleared: a bar of fewer than 10 points
  // grows leftwards and stays until the next DrawArena.
  console.FillBox(kWarriorBarLeft, kBarTop, kEnemyAreaLeft - 1, kBarBottom, 0);
  WarriorBox(console, fight);
  console.FillBox(kEnemyAreaLeft, kBarTop, kEnemyBarRight, kBarBottom, 0);
  console.FillBox(635 - fight.EnemyHP, kBarTop, kEnemyBarRight, kBarBottom, kEnemyBarColour);
  // Again, so that a warrior's bar reaching into the enemy's area shows whole and on top.
  WarriorBox(console, fight);

  // Printed over what stands there: a number's trailing blank covers a lost digit on rows
  // 19 and 20, while on row 21 the old ")" stays one column right of the new one.
  StatusLine(console, 19, 3, "Warriors HP : ", fight.WarriorHP);
  StatusLine(console, 19, 62, "Enemys HP : ", fight.EnemyHP);
  StatusLine(console, 20, 3, "Warriors MP : ", fight.WarriorMP);
  StatusLine(console, 20, 62, "Enemys MP : ", fight.EnemyMP);
  HitPointsLine(console, 3, fight.WarriorHP);
  HitPointsLine(console, 60, fight.EnemyHP);
}

}  // namespace vandrelmoor
