// A stage program's arena on the in-process test host: the console in ArenaMode, the
// stage's start values and both fighters' sprites built.
#pragma once

#include <cstddef>

#include "console/console.h"
#include "engine/engine.h"
#include "tests/engine/screen_text.h"
#include "tests/support/test_host.h"

namespace vandrelmoor::testing {

struct ArenaFixture {
  explicit ArenaFixture(std::size_t stage_index) : program{console, kStages.at(stage_index)} {
    const StageDefinition& stage = program.stage;
    program.fight = {stage.StartWarriorHP, stage.StartWarriorMP, stage.StartEnemyHP,
                     stage.StartEnemyMP, 30000};
    console.SetScreenMode(ScreenMode::ArenaMode);
    LoadFighterSprites(program);
  }

  ArenaPixels Screen() const { return console.Frame().pixels; }

  TestHost host;
  Console console{host, nullptr};
  StageProgram program;
};

}  // namespace vandrelmoor::testing
