/*
 * Checks that the entries of kStages, in order, yield the expected program names and window
 * titles, each with a square icon.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "engine/stage.h"
#include "stages/stage_program.h"

namespace vandrelmoor {
namespace {

TEST(StageIdentity, EachStageProgramTellsItsNameTitleAndIcon) {
  const char* const titles[] = {"Vandrelmoor \u2014 stage 1", "Vandrelmoor \u2014 stage 2",
                                "Vandrelmoor \u2014 stage 3", "Vandrelmoor \u2014 stage 4",
                                "Vandrelmoor \u2014 stage 5"};
  const char* const names[] = {"VANDREL", "FRAYON2", "FRAYON3", "FRAYON4", "FRAYON5"};
  // Fatal, because the loop indexes both arrays by position in kStages.
  ASSERT_EQ(kStages.size(), std::size(titles));
  for (std::size_t i = 0; i < kStages.size(); ++i) {
    const ProgramIdentity identity = StageIdentity(kStages[i]);
    EXPECT_EQ(identity.name, names[i]);
    EXPECT_EQ(identity.window_title, titles[i]);
    // A size of 0 would let an empty icon pass the next check, as 0 * 0 * 4 is 0.
    ASSERT_GT(identity.icon.size, 0);
    EXPECT_EQ(identity.icon.rgba.size(),
              static_cast<std::size_t>(identity.icon.size * identity.icon.size * 4));
  }
}

}  // namespace
}  // namespace vandrelmoor
