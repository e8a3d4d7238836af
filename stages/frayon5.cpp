// The FRAYON5 stage program: the shared fight engine with stage 5's definition.
#include "engine/engine.h"

int main() {
  return vandrelmoor::RunStageProgram(vandrelmoor::kStages[4]);
}
