// The FRAYON2 stage program: the shared fight engine with stage 2's definition.
#include "engine/engine.h"

int main() {
  return vandrelmoor::RunStageProgram(vandrelmoor::kStages[1]);
}
