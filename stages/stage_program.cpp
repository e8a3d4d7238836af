// SPDX-License-Identifier: GPL-2.0-or-later
#include "stages/stage_program.h"

#include "engine/engine.h"

namespace vandrelmoor {

// Joins a stage's identity to a callback that runs its fight; the callback refers to `stage`,
// which must outlive it.
int RunStageProgram(const StageDefinition& stage, std::span<const char* const> arguments) {
  return RunConsoleProgram(StageIdentity(stage), arguments,
                           [&stage](Console& console) { RunStage(console, stage); });
}

}  // namespace vandrelmoor
