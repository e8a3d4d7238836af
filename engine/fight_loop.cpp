// SPDX-License-Identifier: GPL-2.0-or-later
// The round loop: a key, the warrior's move, the enemy's answer, until a fighter falls.
#include <string>

#include "engine/engine.h"

namespace vandrelmoor {
namespace {

bool AFighterHasFallen(const FightState& fight) {
  return fight.WarriorHP <= 0 || fight.EnemyHP <= 0;
}

void Redraw(StageProgram& program) {
  DrawArena(program);
  DrawStatus(program);
}

}  // namespace

void FightLoop(StageProgram& program) {
  Console& console = program.console;
  while (!AFighterHasFallen(program.fight)) {
    Redraw(program);
    // A key already queued does not end the wait; the one that does stays queued, so
    // ReadKey takes the oldest key, which may be one pressed during the last move.
    console.WaitForKey(0);
    const std::string round_key = console.ReadKey();
    const WarriorMoveEntry* entry = FindWarriorMove(program.stage, round_key);
    if (entry == nullptr) continue;
    if (IsRefused(*entry, program.fight.WarriorMP)) {
      // Printed in the colour DrawStatus left set.
      console.LocateText(25, 3);
      console.PrintText("To low MP to use that attack.", true);
      console.WaitForKey(3);
      continue;
    }
    PlayWarriorMove(program, entry->move);
    Redraw(program);
    if (AFighterHasFallen(program.fight)) return;
    EnemyTurn(program);
  }
}

}  // namespace vandrelmoor
