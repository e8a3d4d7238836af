// SPDX-License-Identifier: GPL-2.0-or-later
// The enemy's turn: two random picks at most, each tested against the fight's values,
// then the fallback. Which move and whether it may be used are decided from the table
// alone; the effects are played by a few shared routines.

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/places.h"

namespace vandrelmoor {
namespace {

constexpr int kMessageColour = 12;
// The projectile is printed one column left of this at its first step, down to 19.
constexpr int kProjectileStartColumn = 61;
constexpr int kProjectileSteps = 42;
// After the second unusable pick the enemy loads energy.
constexpr std::int16_t kPicksBeforeFallback = 3;

enum class When : std::uint8_t {
  Before,        // tested before anything is shown or changed
  MessageFirst,  // the message is printed, then tested: a refusal leaves it on row 25
};

enum class Tested : std::uint8_t { EnemyMP, EnemyHP };
enum class Comparison : std::uint8_t { Above, Below };

struct Condition {
  Tested value;
  Comparison comparison;
  std::int16_t bound;
};

enum class AfterFlight : std::uint8_t { Nothing, WaterFlash, RedrawArena };

enum class Raises : std::uint8_t { EnemyHP, EnemyMP };

struct Projectile {
  std::string_view text;  // code page 437 bytes
  int colour;
  bool erase;
};

// The heals' and Load energy's circles on the enemy's top-left corner.
struct Pulse {
  Raises raises;
  PulseSteps steps;
};

struct EnemyMoveRow {
  std::string_view message;
  int message_column;
  When when;
  Condition condition;
  std::int16_t cost;
  std::optional<Projectile> projectile;
  AfterFlight after;
  int damage = 0;  // WarriorDamage points; 0 for the pulses
  int damage_pause = 30000;
  std::optional<Pulse> pulse = std::nullopt;
};

constexpr Condition MpAbove(std::int16_t bound) {
  return {Tested::EnemyMP, Comparison::Above, bound};
}
constexpr Condition HpBelow(std::int16_t bound) {
  return {Tested::EnemyHP, Comparison::Below, bound};
}

// The heals: their message in column 50, usable below 50 HP, circles of 10 a step.
constexpr EnemyMoveRow HealRow(std::string_view message, std::int16_t cost, int steps) {
  return {.message = message,
          .message_column = 50,
          .when = When::Before,
          .condition = HpBelow(50),
          .cost = cost,
          .projectile = std::nullopt,
          .after = AfterFlight::Nothing,
          .damage = 0,
          .damage_pause = 0,
          .pulse = Pulse{Raises::EnemyHP, {steps, 10, 2, 2, 0}}};
}

// In the order of the picks' numbers, 1 to 8; a stage has the first EnemyMoveCount of them.
// The « below is code page 437 byte 0xAE.
constexpr std::array<EnemyMoveRow, 8> kEnemyMoves{{
    {.message = "Enemy used : Arrow strike",
     .message_column = 50,
     .when = When::Before,
     .condition = MpAbove(10),
     .cost = 5,
     .projectile = Projectile{"\xAE--", 7, true},
     .after = AfterFlight::Nothing,
     .damage = 10},
    {.message = "Enemy used : Glowing stars",
     .message_column = 50,
     .when = When::MessageFirst,
     .condition = MpAbove(10),
     .cost = 10,
     .projectile = Projectile{"***", 10, true},
     .after = AfterFlight::Nothing,
     .damage = 20},
    {.message = "Enemy used : Water Bubbles",
     .message_column = 50,
     .when = When::MessageFirst,
     .condition = MpAbove(5),
     .cost = 5,
     .projectile = Projectile{"OOO", 1, true},
     .after = AfterFlight::WaterFlash,
     .damage = 10},
    HealRow("Enemy used : Heal", 5, 10),
    HealRow("Enemy : Super Heal", 10, 20),
    {.message = "Enemy used : Double lazer",
     .message_column = 50,
     .when = When::MessageFirst,
     .condition = MpAbove(30),
     .cost = 30,
     .projectile = Projectile{"====", 10, false},
     .after = AfterFlight::RedrawArena,
     .damage = 30,
     .damage_pause = 5000},
    {.message = "Enemy used : Blaster Arrow strike",
     .message_column = 40,
     .when = When::Before,
     .condition = MpAbove(30),
     .cost = 30,
     .projectile = Projectile{"\xAE--<<", 8, true},
     .after = AfterFlight::Nothing,
     .damage = 30},
    {.message = "Enemy used : Power Strike",
     .message_column = 40,
     .when = When::Before,
     .condition = MpAbove(50),
     .cost = 50,
     .projectile = Projectile{"<###===---", 7, true},
     .after = AfterFlight::Nothing,
     .damage = 50},
}};

constexpr std::string_view kLoadEnergyMessage = "Enemy used : Load energy  ";
constexpr Pulse kLoadEnergyPulse{Raises::EnemyMP, {20, 9, 1, 2, 0}};

bool Holds(const Condition& condition, const FightState& fight) {
  const std::int16_t value = condition.value == Tested::EnemyMP ? fight.EnemyMP : fight.EnemyHP;
  return condition.comparison == Comparison::Above ? value > condition.bound
                                                   : value < condition.bound;
}

void Message(Console& console, std::string_view text, int column) {
  console.SetTextColor(kMessageColour);
  console.LocateText(kMessageRow, column);
  console.PrintText(text, true);
}

void EnemyProjectile(StageProgram& program, const Projectile& projectile) {
  Console& console = program.console;
  std::int16_t column = kProjectileStartColumn;
  for (int step = 0; step < kProjectileSteps; ++step) {
    console.SetTextColor(projectile.colour);
    column = Add16(column, -1);
    console.LocateText(kProjectileRow, column);
    console.PrintText(projectile.text, true);
    if (projectile.erase) {
      console.LocateText(kProjectileRow, column + 2);
      console.PrintText("  ", true);
    }
    CountTwice(console, program.fight.DelaySetting);
    console.PutSprite(kEnemyX, kEnemyY, program.EnemySprite);
  }
}

void WaterFlash(Console& console) {
  for (int flash = 0; flash < 7; ++flash) {
    FlashScreen(console, 9);
    FlashScreen(console, 1);
  }
}

void WarriorDamage(StageProgram& program, int points, int pause) {
  TakePoints(program, program.fight.WarriorHP, points, pause, 1);
}

void EnemyPulse(StageProgram& program, const Pulse& pulse) {
  std::int16_t& value =
      pulse.raises == Raises::EnemyHP ? program.fight.EnemyHP : program.fight.EnemyMP;
  PulseCircles(program, kEnemyX, kEnemyY, value, pulse.steps);
}

// Plays move `number` if the enemy may use it; false when it was refused.
bool PlayEnemyMove(StageProgram& program, int number) {
  if (number < 1 || number > static_cast<int>(kEnemyMoves.size())) return false;
  const EnemyMoveRow& row = kEnemyMoves[static_cast<std::size_t>(number - 1)];
  if (row.when == When::MessageFirst) Message(program.console, row.message, row.message_column);
  if (!IsEnemyMoveUsable(number, program.fight)) return false;
  program.fight.EnemyMP = Add16(program.fight.EnemyMP, -row.cost);
  if (row.when == When::Before) Message(program.console, row.message, row.message_column);
  if (row.pulse) {
    EnemyPulse(program, *row.pulse);
    return true;
  }
  EnemyProjectile(program, *row.projectile);
  if (row.after == AfterFlight::WaterFlash) WaterFlash(program.console);
  if (row.after != AfterFlight::Nothing) DrawArena(program);
  WarriorDamage(program, row.damage, row.damage_pause);
  return true;
}

}  // namespace

int EnemyMovePick(float random_unit, int enemy_move_count) {
  const float scaled = random_unit * static_cast<float>(enemy_move_count);
  return static_cast<int>(std::floor(scaled)) + 1;
}

bool IsEnemyMoveUsable(int number, const FightState& fight) {
  if (number < 1 || number > static_cast<int>(kEnemyMoves.size())) return false;
  return Holds(kEnemyMoves[static_cast<std::size_t>(number - 1)].condition, fight);
}

void EnemyTurn(StageProgram& program) {
  Console& console = program.console;
  std::int16_t pick_count = 0;
  while (true) {
    pick_count = Add16(pick_count, 1);
    if (pick_count == kPicksBeforeFallback) break;
    console.SeedRandomFromClock();
    const int number = EnemyMovePick(console.RandomUnit(), program.stage.EnemyMoveCount);
    if (PlayEnemyMove(program, number)) return;
  }
  Message(console, kLoadEnergyMessage, 50);
  EnemyPulse(program, kLoadEnergyPulse);
}

}  // namespace vandrelmoor
