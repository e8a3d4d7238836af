// SPDX-License-Identifier: GPL-2.0-or-later
// A stage program's run from start-up to its outcome.
#include "console/console.h"
#include "engine/engine.h"
#include "opening/opening.h"

namespace vandrelmoor {

void RunStage(Console& console, const StageDefinition& stage) {
  if (stage.HasOpening) TitleSequence(console);
  // In stage 1 this removes the title picture that TitleSequence leaves up.
  console.ClearScreen();
  console.SetScreenMode(ScreenMode::ArenaMode);

  StageProgram program{console, stage};
  program.fight.DelaySetting = 30000;
  program.fight.WarriorHP = stage.StartWarriorHP;
  program.fight.EnemyHP = stage.StartEnemyHP;
  program.fight.WarriorMP = stage.StartWarriorMP;
  program.fight.EnemyMP = stage.StartEnemyMP;
  LoadFighterSprites(program);

  if (stage.HasOpening) MainMenu(console);
  FightLoop(program);

  console.ClearScreen();
  // Won exactly when the enemy is at 0 or below, whatever the warrior holds.
  if (program.fight.EnemyHP > 0) Defeat(program);
  Victory(program);
}

}  // namespace vandrelmoor
