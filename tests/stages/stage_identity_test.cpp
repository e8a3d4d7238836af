// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "engine/stage.h"
#include "stages/stage_program.h"

namespace vandrelmoor {
namespace {

// The stage table is the one list of stage programs: the build makes a program of each
// row's name, and each row hands over to the next.
TEST(StageIdentity, EachRowIsAProgramOfItsOwnNameTitleAndIconHandingOverToTheNext) {
  ASSERT_FALSE(kStages.empty());
  std::set<std::string> names;
  for (std::size_t i = 0; i < kStages.size(); ++i) {
    const StageDefinition& stage = kStages[i];
    SCOPED_TRACE(stage.ProgramName);
    EXPECT_EQ(stage.StageNumber, static_cast<int>(i + 1));
    EXPECT_TRUE(names.insert(std::string(stage.ProgramName)).second) << "named twice";
    EXPECT_EQ(StageNamed(stage.ProgramName), &stage);
    const ProgramIdentity identity = StageIdentity(stage);
    EXPECT_EQ(identity.name, stage.ProgramName);
    EXPECT_EQ(identity.window_title, "Vandrelmoor \u2014 stage " + std::to_string(i + 1));
    ASSERT_GT(identity.icon.size, 0);
    EXPECT_EQ(identity.icon.rgba.size(),
              static_cast<std::size_t>(identity.icon.size * identity.icon.size * 4));
    // The DOS program's file name of the next row; the last stage's victory is the ending.
    const std::string next =
        i + 1 < kStages.size() ? std::string(kStages[i + 1].ProgramName) + ".EXE" : "";
    EXPECT_EQ(stage.NextProgram, next);
  }
  EXPECT_EQ(kStages.front().ProgramName, "VANDREL") << "the game starts with it";
  EXPECT_EQ(StageNamed("FRAYON"), nullptr);
  EXPECT_EQ(StageNamed(""), nullptr);
}

}  // namespace
}  // namespace vandrelmoor
