// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/stage.h"
#include "stages/stage_program.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;

// Runs the first stage program to its end on scripted keys and checks what it left in its trace.
// Each case passes the trace path and its keys as the arguments, then compares the returned status
// and searches the lines the run wrote. The whole test works from the game folder, so the starting
// folder is saved beforehand and restored at the end.
std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool AnyHas(const std::vector<std::string>& lines, const std::string& piece) {
  for (const std::string& line : lines) {
    if (line.find(piece) != std::string::npos) return true;
  }
  return false;
}

// The first stage on the minimal host, in the game folder where its pictures are: the
// title is shown from its file, and the keys drive the menu.
TEST(MinimalHost, RunsTheFirstStageFromItsTitleThroughTheMenu) {
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    int status;
    bool fight;
    const char* end;
  };
  const Case cases[] = {
      {"Exit from the menu", {"3"}, 0, false, "\"ev\":\"end\",\"code\":0"},
      {"Start, then no key for the first round", {"1"}, 3, true, "\"ev\":\"end\",\"code\":3"},
      {"no key for the menu", {}, 3, false, "\"ev\":\"end\",\"code\":3"},
  };
  const fs::path trace = fs::path(::testing::TempDir()) / "minimal_host.jsonl";
  const fs::path here = fs::current_path();
  ASSERT_EQ(::chdir(VANDRELMOOR_GAME_DIR), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A trace left by the case before could otherwise satisfy the searches below even if this run
    // wrote nothing.
    fs::remove(trace);
    std::vector<const char*> arguments = {trace.c_str()};
    arguments.insert(arguments.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(RunStageProgram(kStages.front(), arguments), c.status);
    const std::vector<std::string> lines = Lines(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(AnyHas(lines, "\"file\":\"title.gif\",\"result\":\"shown\""));
    // The fight's HP label must appear just when the menu was given 1; with 3 or no key at all,
    // finding it is the failure.
    EXPECT_EQ(AnyHas(lines, "\"text\":\"Warriors HP : \""), c.fight);
    EXPECT_NE(lines.back().find(c.end), std::string::npos) << lines.back();
  }
  ASSERT_EQ(::chdir(here.c_str()), 0);
}

}  // namespace
}  // namespace vandrelmoor
