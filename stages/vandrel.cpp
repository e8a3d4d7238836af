// The VANDREL stage program: the shared fight engine with stage 1's definition.
#include "engine/engine.h"

int main() {
  return vandrelmoor::RunStageProgram(vandrelmoor::kStages[0]);
}
