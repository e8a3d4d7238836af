// SPDX-License-Identifier: GPL-2.0-or-later
// The fight's values and the constants that make one stage program differ from another.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "art/fighter_art.h"

namespace vandrelmoor {

// The fight's changing values; the game counts them in 16 bits and never clamps them.
struct FightState {
  std::int16_t WarriorHP = 0;
  std::int16_t WarriorMP = 0;
  std::int16_t EnemyHP = 0;
  std::int16_t EnemyMP = 0;
  std::int16_t DelaySetting = 0;
};

struct StageDefinition {
  int StageNumber = 1;
  std::string_view ProgramName;  // "VANDREL", "FRAYON2", ...
  std::int16_t StartWarriorHP = 0;
  std::int16_t StartWarriorMP = 0;
  std::int16_t StartEnemyHP = 0;
  std::int16_t StartEnemyMP = 0;
  std::string_view MoveKeys;                     // one character per move key: "1234567"
  std::array<std::string_view, 8> MoveListRows;  // text rows 2-9, from column 2; "" = empty
  int EnemyMoveCount = 6;
  const FighterArtRows* EnemyArt = nullptr;  // the enemy's rows of FighterArt
  bool HasOpening = false;
  std::string_view NextProgram;  // "" in the last stage: its victory is the ending
};

// The stages in the order they hand over, index 0 (VANDREL) on (engine/stages.cpp). The
// build makes one stage program of each row, named by its ProgramName.
extern const std::span<const StageDefinition> kStages;

// The row of the stage program `program` ("FRAYON2"); null when no row has that name.
const StageDefinition* StageNamed(std::string_view program);

}  // namespace vandrelmoor
