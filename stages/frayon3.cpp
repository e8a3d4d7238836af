// The FRAYON3 stage program: the shared fight engine with stage 3's definition.
#include "engine/engine.h"

int main() {
  return vandrelmoor::RunStageProgram(vandrelmoor::kStages[2]);
}
