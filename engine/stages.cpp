// SPDX-License-Identifier: GPL-2.0-or-later
// The stage programs' constants, one row a stage program.
#include <array>
#include <span>

#include "engine/stage.h"

namespace vandrelmoor {

namespace {

// Move-list rows 2 to 9 shared by the stages; the longer rows put "9:" and "0:" in
// column 39.
constexpr std::string_view kArrowRow = " 1: Arrow strike   5 MP";
// The text up to "5 MP" is the 23 characters of kArrowRow; 14 spaces then bring "9:" to index 37,
// which is column 39 when the row starts at column 2. Lengthen the left part and the padding must
// shrink by as much.
constexpr std::string_view kArrowMagicArrowRow =
    " 1: Arrow strike   5 MP              9: Magic Arrow Strike 40MP";
constexpr std::string_view kArrowMagicArrowRowLast =
    " 1: Arrow strike   5 MP              9: Magic Arrow Strike  40 MP";
// The MP figures in these rows are plain text. The amounts charged and tested come from kMoves in
// engine/warrior_moves.cpp, so a changed cost has to be entered in both places.
constexpr std::string_view kLightningRow = " 2: Lightning bolt  10 MP";
// The left part is 25 characters here, two more than in the arrow row, so 12 spaces are enough to
// reach column 39.
constexpr std::string_view kLightningUltimateRow =
    " 2: Lightning bolt  10 MP            0: Ultimate Attack  70 MP";
constexpr std::string_view kFlameRow = " 3: Flame wave  5 MP";
constexpr std::string_view kLoadRow = " 4: Load energy  0 MP";
constexpr std::string_view kHealRow = " 5: Heal  5 MP";
constexpr std::string_view kSuperHealRow = " 6: Super Heal  10 MP";
constexpr std::string_view kHyperRow = " 7: Hyper blast  30 MP";
constexpr std::string_view kSuperLoadRow = " 8: Super Load Energy  10 MP";

// Row order is the hand-over order: each NextProgram is the following row's ProgramName with
// ".EXE" added, and the empty one in the last row makes Victory play the ending. MoveKeys decides
// which keys FindWarriorMove accepts, while MoveListRows is just the text shown, so a move is
// added to a stage by editing both.
const auto kStageTable = std::to_array<StageDefinition>({
    {
        .StageNumber = 1,
        .ProgramName = "VANDREL",
        .StartWarriorHP = 200,
        .StartWarriorMP = 100,
        .StartEnemyHP = 200,
        .StartEnemyMP = 100,
        .MoveKeys = "1234567",
        .MoveListRows = {kArrowRow, kLightningRow, kFlameRow, kLoadRow, kHealRow, kSuperHealRow,
                         kHyperRow, ""},
        .EnemyMoveCount = 6,
        .EnemyArt = &kEnemyArt[0],
        .HasOpening = true,
        .NextProgram = "FRAYON2.EXE",
    },
    {
        .StageNumber = 2,
        .ProgramName = "FRAYON2",
        .StartWarriorHP = 200,
        .StartWarriorMP = 150,
        .StartEnemyHP = 230,
        .StartEnemyMP = 150,
        .MoveKeys = "12345678",
        .MoveListRows = {kArrowRow, kLightningRow, kFlameRow, kLoadRow, kHealRow, kSuperHealRow,
                         kHyperRow, kSuperLoadRow},
        .EnemyMoveCount = 6,
        .EnemyArt = &kEnemyArt[1],
        .HasOpening = false,
        .NextProgram = "FRAYON3.EXE",
    },
    {
        .StageNumber = 3,
        .ProgramName = "FRAYON3",
        .StartWarriorHP = 250,
        .StartWarriorMP = 170,
        .StartEnemyHP = 250,
        .StartEnemyMP = 170,
        .MoveKeys = "123456789",
        .MoveListRows = {kArrowMagicArrowRow, kLightningRow, kFlameRow, kLoadRow, kHealRow,
                         kSuperHealRow, kHyperRow, kSuperLoadRow},
        .EnemyMoveCount = 7,
        .EnemyArt = &kEnemyArt[2],
        .HasOpening = false,
        .NextProgram = "FRAYON4.EXE",
    },
    {
        .StageNumber = 4,
        .ProgramName = "FRAYON4",
        .StartWarriorHP = 270,
        .StartWarriorMP = 190,
        .StartEnemyHP = 270,
        .StartEnemyMP = 170,
        .MoveKeys = "123456789",
        .MoveListRows = {kArrowMagicArrowRow, kLightningRow, kFlameRow, kLoadRow, kHealRow,
                         kSuperHealRow, kHyperRow, kSuperLoadRow},
        .EnemyMoveCount = 7,
        .EnemyArt = &kEnemyArt[3],
        .HasOpening = false,
        .NextProgram = "FRAYON5.EXE",
    },
    {
        .StageNumber = 5,
        .ProgramName = "FRAYON5",
        .StartWarriorHP = 300,
        .StartWarriorMP = 200,
        .StartEnemyHP = 300,
        .StartEnemyMP = 200,
        .MoveKeys = "1234567890",
        .MoveListRows = {kArrowMagicArrowRowLast, kLightningUltimateRow, kFlameRow, kLoadRow,
                         kHealRow, kSuperHealRow, kHyperRow, kSuperLoadRow},
        .EnemyMoveCount = 8,
        .EnemyArt = &kEnemyArt[4],
        .HasOpening = false,
        .NextProgram = "",
    },
});

}  // namespace

// The span refers to kStageTable without copying it; the table has static storage, so pointers
// into it last for the whole run.
const std::span<const StageDefinition> kStages = kStageTable;

// The match is exact: "FRAYON2" finds stage 2, but "FRAYON2.EXE", as NextProgram spells it, gives
// null.
const StageDefinition* StageNamed(std::string_view program) {
  // The loop variable has to be a reference, since its address is returned; a copy would be gone
  // by then.
  for (const StageDefinition& stage : kStages) {
    if (stage.ProgramName == program) return &stage;
  }
  return nullptr;
}

}  // namespace vandrelmoor
