// The FRAYON4 stage program: the shared fight engine with stage 4's definition.
#include "engine/engine.h"

int main() {
  return vandrelmoor::RunStageProgram(vandrelmoor::kStages[3]);
}
