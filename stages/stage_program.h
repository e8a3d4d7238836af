// SPDX-License-Identifier: GPL-2.0-or-later
// A stage program: the fight engine with one stage's definition, run on the console of
// the host library the program is linked with.
#pragma once

#include <span>

#include "console/program.h"
#include "engine/stage.h"

namespace vandrelmoor {

// What the stage program tells its host: its name, the window's title
// ("Vandrelmoor — stage 3") and the warrior as the icon.
ProgramIdentity StageIdentity(const StageDefinition& stage);

// The program's whole run, `arguments` being its command line after its name (the host's
// options); returns the process's exit status.
int RunStageProgram(const StageDefinition& stage, std::span<const char* const> arguments);

}  // namespace vandrelmoor
