// SPDX-License-Identifier: GPL-2.0-or-later
// The fight engine: a stage program's run, the round loop, the arena, the moves, the
// enemy's turn and the outcome.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/stage_program.h"

namespace vandrelmoor {

// The program's run: title (stage 1), start-up, menu (stage 1), fight, outcome.
// It ends inside the outcome (or the menu) and never returns.
[[noreturn]] void RunStage(Console& console, const StageDefinition& stage);

// engine/arena.cpp
void DrawArena(StageProgram& program);
void DrawStatus(StageProgram& program);

// engine/fighters.cpp: builds both SpriteImages from the FighterArt tables.
void LoadFighterSprites(StageProgram& program);

// engine/fight_loop.cpp: rounds until a fighter has fallen.
void FightLoop(StageProgram& program);

// engine/warrior_moves.cpp
enum class WarriorMove : std::uint8_t {
  ArrowStrike,
  LightningBolt,
  FlameWave,
  LoadEnergy,
  Heal,
  SuperHeal,
  HyperBlast,
  SuperLoadEnergy,
  MagicArrowStrike,
  UltimateAttack,
};
struct WarriorMoveEntry {
  char key;
  WarriorMove move;
  std::int16_t threshold;  // refused when WarriorMP is below it; 0: no test
  std::int16_t cost;
};
// The move a key chooses in `stage`, or null when the key is no move of the stage.
const WarriorMoveEntry* FindWarriorMove(const StageDefinition& stage, std::string_view key);
// Whether the move's MP test refuses it with `warrior_mp`.
bool IsRefused(const WarriorMoveEntry& entry, std::int16_t warrior_mp);
void PlayWarriorMove(StageProgram& program, WarriorMove move);

// engine/enemy_turn.cpp
void EnemyTurn(StageProgram& program);
// The enemy move (1 to `enemy_move_count`) that a random number in [0, 1) picks.
int EnemyMovePick(float random_unit, int enemy_move_count);
// Whether the enemy may use its move `number` (1 to 8) with the fight's values.
bool IsEnemyMoveUsable(int number, const FightState& fight);

// engine/outcome.cpp
[[noreturn]] void Victory(StageProgram& program);
[[noreturn]] void Defeat(StageProgram& program);

}  // namespace vandrelmoor
