// SPDX-License-Identifier: GPL-2.0-or-later
// The warrior's ten moves: one table row per move, played by a few shared routines.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/animation.h"
#include "engine/engine.h"
#include "engine/places.h"

namespace vandrelmoor {
namespace {

// Fixed places on the arena (pixels, top-left corners) and its text rows.
constexpr int kMessageColumn = 3;
constexpr int kMessageColour = 12;
// The projectile's first and last column: from the warrior's right edge to the enemy.
constexpr int kProjectileFirstColumn = 20;
// Both ends are included, so a flight takes 42 steps.
constexpr int kProjectileLastColumn = 61;
// Busy counts that do not follow DelaySetting.
constexpr int kFixedCount = 30000;
constexpr int kFlameWaveCountLess = 3000;
// The 16 colours of ArenaMode: colour counters wrap from 15 back to 1, skipping black.
constexpr int kColourWrap = 16;

// Tells WarriorProjectile where the text colour comes from. Projectile::colour is read for
// EveryStep and Once; rows with Counter or Magic put 0 there.
enum class ColourRule : std::uint8_t {
  EveryStep,  // SetTextColor(colour) before each step's print
  Once,       // SetTextColor(colour) once before the flight
  Counter,    // a counter of the move's own, 1 at the start, wrapping 16 to 1
  Magic,      // the program's MagicColour, advanced at every step and never reset
};

struct Projectile {
  std::string_view text;  // code page 437 bytes
  ColourRule rule;
  int colour;
  // How many columns left of the text's start the two erasing blanks go.
  int erase_offset;
};

// What follows the flight of an attack.
enum class Finale : std::uint8_t { None, Lightning, FlameWave, HyperBlast, Ultimate };

// Picks the count and the number of repeats that EnemyDamage hands to TakePoints.
enum class DamagePause : std::uint8_t {
  Standard,    // one DelayCount(30000)
  HyperBlast,  // DelayCount(DelaySetting) twice
};

enum class Raises : std::uint8_t { WarriorHP, WarriorMP };

// The support moves' circles on the warrior's top-left corner.
struct Pulse {
  Raises raises;
  PulseSteps steps;
};

// The attack flag decides which fields PlayWarriorMove reads: projectile, finale, damage and pause
// for an attack, pulse for a support move. The Attack and Support helpers fill the other fields
// with placeholders.
struct MoveRow {
  WarriorMoveEntry entry;
  std::string_view message;
  bool attack;
  Projectile projectile;  // attacks only
  Finale finale;
  std::int16_t damage;
  DamagePause pause;
  Pulse pulse;  // support moves only
};

constexpr Projectile kNoProjectile{"", ColourRule::Once, 0, 0};
constexpr Pulse kNoPulse{Raises::WarriorHP, {0, 0, 0, 0, 0}};
constexpr Pulse kLoadPulse{Raises::WarriorMP, {20, 9, 1, 1, 1}};
// Differs from kLoadPulse in its first number, 50 instead of 20; the two heal pulses differ in the
// same place, 20 against 10.
constexpr Pulse kSuperLoadPulse{Raises::WarriorMP, {50, 9, 1, 1, 1}};
constexpr Pulse kHealPulse{Raises::WarriorHP, {10, 10, 2, 2, 0}};
constexpr Pulse kSuperHealPulse{Raises::WarriorHP, {20, 10, 2, 2, 0}};

// The pause has a default, so Hyper blast is the one row that names its own.
constexpr MoveRow Attack(WarriorMoveEntry entry, std::string_view message, Projectile projectile,
                         Finale finale, std::int16_t damage,
                         DamagePause pause = DamagePause::Standard) {
  return {entry, message, true, projectile, finale, damage, pause, kNoPulse};
}

constexpr MoveRow Support(WarriorMoveEntry entry, std::string_view message, Pulse pulse) {
  return {entry, message, false, kNoProjectile, Finale::None, 0, DamagePause::Standard, pulse};
}

// The ► and ▓ below are code page 437 bytes 0x10 and 0xB2.
constexpr std::array<MoveRow, 10> kMoves{{
    Attack({'1', WarriorMove::ArrowStrike, 5, 5}, "Warrior used : Arrow strike",
           {"--\x10", ColourRule::EveryStep, 7, 2}, Finale::None, 10),
    Attack({'2', WarriorMove::LightningBolt, 10, 10}, "Warrior used : Lightning bolt",
           {"-O", ColourRule::Once, 14, 2}, Finale::Lightning, 20),
    Attack({'3', WarriorMove::FlameWave, 5, 5}, "Warrior used : Flame wave",
           {"=\xB2", ColourRule::Once, 4, 2}, Finale::FlameWave, 10),
    Support({'4', WarriorMove::LoadEnergy, 0, 0}, "Warrior used : Load energy", kLoadPulse),
    Support({'5', WarriorMove::Heal, 0, 5}, "Warrior used : Heal", kHealPulse),
    Support({'6', WarriorMove::SuperHeal, 0, 10}, "Warrior used : Super Heal", kSuperHealPulse),
    Attack({'7', WarriorMove::HyperBlast, 30, 30}, "Warrior used : Hyper blast",
           {"-=\xB2", ColourRule::Counter, 0, 3}, Finale::HyperBlast, 30, DamagePause::HyperBlast),
    Support({'8', WarriorMove::SuperLoadEnergy, 10, 10}, "Warrior used : Super Load energy",
            kSuperLoadPulse),
    Attack({'9', WarriorMove::MagicArrowStrike, 40, 40}, "Warrior used : Magic Arrow strike",
           {"->-\x10", ColourRule::Magic, 0, 2}, Finale::None, 40),
    Attack({'0', WarriorMove::UltimateAttack, 70, 70}, "Warrior used : Ultimate Attack",
           {">####====-->", ColourRule::EveryStep, 7, 2}, Finale::Ultimate, 70),
}};

// The enumerator's value is the index and no range is checked here; the static_assert below keeps
// the rows in step with the enum.
const MoveRow& RowOf(WarriorMove move) {
  return kMoves[static_cast<std::size_t>(move)];
}

// Runs at compile time, so a row that is moved or left out of the middle stops the build instead
// of playing another move's animation.
constexpr bool TableInMoveOrder() {
  for (std::size_t i = 0; i < kMoves.size(); ++i) {
    if (static_cast<std::size_t>(kMoves[i].entry.move) != i) return false;
  }
  return true;
}
static_assert(TableInMoveOrder(), "RowOf indexes the table by the move");

// Advances a colour counter by one, wrapping from 15 to 1; returns the new colour.
std::int16_t NextMagicColour(std::int16_t& colour) {
  // The counter advances before it is used: from 0 the first colour is 1, from 1 it is 2, and 15
  // becomes 16 and then 1. The wrap tests for equality, so a value already above 16 would keep
  // climbing.
  colour = Add16(colour, 1);
  if (colour == kColourWrap) colour = 1;
  return colour;
}

// Each step prints the text, blanks the cells behind it, waits, and puts the warrior's picture
// back, because the blanks of the first steps land to the left of column 20, on the warrior.
void WarriorProjectile(StageProgram& program, const Projectile& projectile) {
  Console& console = program.console;
  const int delay = program.fight.DelaySetting;
  int counter = 1;
  if (projectile.rule == ColourRule::Once) console.SetTextColor(projectile.colour);
  for (int column = kProjectileFirstColumn; column <= kProjectileLastColumn; ++column) {
    switch (projectile.rule) {
      case ColourRule::EveryStep:
        console.SetTextColor(projectile.colour);
        break;
      case ColourRule::Once:
        break;
      case ColourRule::Counter:
        // The wrap is tested before use, so 42 steps show 1 to 15 twice and then 1 to 12.
        if (counter == kColourWrap) counter = 1;
        console.SetTextColor(counter);
        ++counter;
        break;
      case ColourRule::Magic:
        // The counter lives in the program, so a strike goes on where the last one stopped:
        // starting from 0, one flight ends on 12 and the next opens with 13.
        console.SetTextColor(NextMagicColour(program.MagicColour));
        break;
    }
    console.LocateText(kProjectileRow, column);
    console.PrintText(projectile.text, true);
    // With offset 2, the step at column 21 blanks 19 and 20, and 20 is where the previous text
    // began. Hyper blast's offset of 3 leaves the cell directly behind the text alone, so its
    // first character trails for one step.
    console.LocateText(kProjectileRow, column - projectile.erase_offset);
    console.PrintText("  ", true);
    CountTwice(console, delay);
    console.PutSprite(kWarriorX, kWarriorY, program.WarriorSprite);
  }
}

void EnemyDamage(StageProgram& program, int points, DamagePause pause) {
  if (pause == DamagePause::Standard) {
    TakePoints(program, program.fight.EnemyHP, points, kFixedCount, 1);
  } else {
    TakePoints(program, program.fight.EnemyHP, points, program.fight.DelaySetting, 2);
  }
}

void WarriorPulse(StageProgram& program, const Pulse& pulse) {
  // Bound by reference, so that PulseCircles is given the fight's own field and not a local copy.
  std::int16_t& value =
      pulse.raises == Raises::WarriorHP ? program.fight.WarriorHP : program.fight.WarriorMP;
  PulseCircles(program, kWarriorX, kWarriorY, value, pulse.steps);
}

// Seven pairs of colour 14 and colour 0 make 14 flashes; the arena is drawn again once they are
// over.
void LightningFlashes(StageProgram& program) {
  for (int flash = 0; flash < 7; ++flash) {
    FlashScreen(program.console, 14);
    FlashScreen(program.console, 0);
  }
  DrawArena(program);
}

void FlameWaveCircles(StageProgram& program) {
  Console& console = program.console;
  constexpr int kLargestRadius = 30;
  // With DelaySetting at its starting 30000 the count is 27000, so this animation follows the
  // setting but waits a little less.
  const int count = Add16(program.fight.DelaySetting, -kFlameWaveCountLess);
  for (int radius = 1; radius <= kLargestRadius; ++radius) {
    console.DrawCircle(kEnemyX, kEnemyY, static_cast<float>(radius), 4);
    CountTwice(console, count);
  }
  // Black circles of the same radii run from 30 back to 1, so the flame shrinks from its rim
  // towards the enemy's corner.
  for (int radius = kLargestRadius; radius >= 1; --radius) {
    console.DrawCircle(kEnemyX, kEnemyY, static_cast<float>(radius), 0);
    CountTwice(console, count);
  }
  // The black circles cut into the enemy's picture; it is put back whole.
  console.PutSprite(kEnemyX, kEnemyY, program.EnemySprite);
}

void HyperBlastFlashes(StageProgram& program) {
  constexpr std::array<int, 6> kSeries{8, 7, 2, 10, 1, 9};
  // Five rounds of the six colours give 30 flashes.
  for (int round = 0; round < 5; ++round) {
    for (int colour : kSeries) FlashScreen(program.console, colour);
  }
  DrawArena(program);
}

void UltimateCircles(StageProgram& program) {
  Console& console = program.console;
  // The circles spread from the middle of the fighting ground.
  constexpr int kCentreX = 320;
  constexpr int kCentreY = 200;
  // Starting from 1 makes the first circle colour 2, since the counter advances before it is read.
  // After 100 circles it stands at 11, and a later Magic Arrow strike continues from there.
  program.MagicColour = 1;
  for (int radius = 1; radius <= 100; ++radius) {
    console.DrawCircle(kCentreX, kCentreY, static_cast<float>(radius),
                       NextMagicColour(program.MagicColour));
    CountTwice(console, kFixedCount);
  }
  for (int flash = 0; flash < 15; ++flash) {
    FlashScreen(console, 1);
    // The wait comes after colour 1 alone; colour 11 is followed at once by the next round or by
    // the arena.
    CountTwice(console, kFixedCount);
    FlashScreen(console, 11);
  }
  DrawArena(program);
}

}  // namespace

const WarriorMoveEntry* FindWarriorMove(const StageDefinition& stage, std::string_view key) {
  // The length is tested first, so key[0] is not read from an empty key, and keys of several bytes
  // are turned away. The stage's own list comes next: '9' is null in stage 1 ("1234567") but is
  // found in stage 3.
  if (key.size() != 1 || stage.MoveKeys.find(key[0]) == std::string_view::npos) return nullptr;
  for (const MoveRow& row : kMoves) {
    // The pointer leads into the static table, so the caller may keep it while the move plays.
    if (row.entry.key == key[0]) return &row.entry;
  }
  return nullptr;
}

bool IsRefused(const WarriorMoveEntry& entry, std::int16_t warrior_mp) {
  // MP equal to the threshold is enough: with 5 MP Arrow strike is allowed and leaves 0, with 4 it
  // is refused. A threshold of 0 passes even when MP is negative, so Load energy stays available
  // then.
  return entry.threshold > 0 && warrior_mp < entry.threshold;
}

// Does not test the MP itself; FightLoop calls IsRefused first. An attack runs as message, flight,
// finale and then damage, so the enemy's points change after the animation.
void PlayWarriorMove(StageProgram& program, WarriorMove move) {
  const MoveRow& row = RowOf(move);
  Console& console = program.console;
  // The cost is taken before anything is drawn, for attacks and support moves alike.
  program.fight.WarriorMP = Add16(program.fight.WarriorMP, -row.entry.cost);
  console.SetTextColor(kMessageColour);
  console.LocateText(kMessageRow, kMessageColumn);
  console.PrintText(row.message, true);
  // Support moves end here and never reach the damage step.
  if (!row.attack) {
    WarriorPulse(program, row.pulse);
    return;
  }
  WarriorProjectile(program, row.projectile);
  switch (row.finale) {
    case Finale::None:
      break;
    case Finale::Lightning:
      LightningFlashes(program);
      break;
    case Finale::FlameWave:
      FlameWaveCircles(program);
      break;
    case Finale::HyperBlast:
      HyperBlastFlashes(program);
      break;
    case Finale::Ultimate:
      UltimateCircles(program);
      break;
  }
  EnemyDamage(program, row.damage, row.pause);
}

}  // namespace vandrelmoor
