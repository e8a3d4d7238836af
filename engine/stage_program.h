// SPDX-License-Identifier: GPL-2.0-or-later
// The running stage program: what it owns for its whole run.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "engine/stage.h"

namespace vandrelmoor {

struct StageProgram {
  Console& console;
  const StageDefinition& stage;
  FightState fight{};
  SpriteImage WarriorSprite{};
  SpriteImage EnemySprite{};
  // Advanced by the Magic Arrow strike and the Ultimate Attack; never reset in a program.
  std::int16_t MagicColour = 0;
};

}  // namespace vandrelmoor
