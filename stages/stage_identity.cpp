// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>

#include "art/warrior_icon.h"
#include "stages/stage_program.h"

namespace vandrelmoor {
namespace {

// The window's icon, in pixels a side: a size window managers scale down well.
constexpr int kIconSize = 64;

}  // namespace

ProgramIdentity StageIdentity(const StageDefinition& stage) {
  return {std::string(stage.ProgramName),
          "Vandrelmoor \u2014 stage " + std::to_string(stage.StageNumber), WarriorIcon(kIconSize)};
}

}  // namespace vandrelmoor
