// SPDX-License-Identifier: GPL-2.0-or-later
// The entry of one stage program, compiled once for each: VANDRELMOOR_STAGE_PROGRAM
// ("FRAYON2") is the program's name, which names its row of the stage table.
#include <cstdio>

#include "engine/stage.h"
#include "stages/stage_program.h"

int main(int argc, char** argv) {
  const vandrelmoor::StageDefinition* stage = vandrelmoor::StageNamed(VANDRELMOOR_STAGE_PROGRAM);
  if (stage == nullptr) {
    // The build makes a program only of a row's name, so only a table changed under a
    // finished build meets this.
    std::fprintf(stderr, "%s: no row of the stage table has this name\n",
                 VANDRELMOOR_STAGE_PROGRAM);
    return 2;
  }
  return vandrelmoor::RunStageProgram(*stage, {argv + 1, static_cast<std::size_t>(argc - 1)});
}
