// The entry of one stage program; VANDRELMOOR_STAGE_INDEX (0 for VANDREL) names its row
// of the stage table.
#include "engine/stage.h"
#include "stages/stage_program.h"

int main(int argc, char** argv) {
  return vandrelmoor::RunStageProgram(vandrelmoor::kStages[VANDRELMOOR_STAGE_INDEX],
                                      {argv + 1, static_cast<std::size_t>(argc - 1)});
}
