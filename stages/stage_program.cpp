/*
 * Runs one stage: the host gets its identity and a callback that calls RunStage.
 */
#include "stages/stage_program.h"

#include "engine/engine.h"

namespace vandrelmoor {

int RunStageProgram(const StageDefinition& stage) {
  return RunConsoleProgram(StageIdentity(stage),
                           [&stage](Console& console) { RunStage(console, stage); });
}

}  // namespace vandrelmoor
