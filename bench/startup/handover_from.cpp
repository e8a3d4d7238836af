// A program on the stage programs' entry and the SDL host that shows stage 1's arena and
// status panel, notes the moment in VANDRELMOOR_FRAME_LOG, and calls RunProgram for
// "FRAYON2.EXE": the end of a won stage without its pictures and tune.
#include <cstdio>
#include <cstdlib>

#include "bench/support/bench_support.h"
#include "console/console.h"
#include "console/program.h"
#include "engine/engine.h"

int main() {
  using namespace vandrelmoor;
  return RunConsoleProgram({"VANDREL", "Vandrelmoor \u2014 stage 1", {}}, [](Console& console) {
    const StageDefinition& stage = kStages[0];
    StageProgram program{console, stage};
    program.fight = {stage.StartWarriorHP, stage.StartWarriorMP, stage.StartEnemyHP,
                     stage.StartEnemyMP, 30000};
    console.ClearScreen();
    console.SetScreenMode(ScreenMode::ArenaMode);
    LoadFighterSprites(program);
    DrawArena(program);
    DrawStatus(program);
    console.DelayCount(300'000);  // shown, and the window settled
    if (const char* path = std::getenv("VANDRELMOOR_FRAME_LOG")) {
      if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%lld run\n", static_cast<long long>(bench::MonotonicUs()));
        std::fclose(file);
      }
    }
    console.RunProgram(stage.NextProgram);
  });
}
