// SPDX-License-Identifier: GPL-2.0-or-later
// The window's place kept between runs, and brought back onto the display.
#include "hosts/sdl/window_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;

// Puts the window's saved state through its whole life: written to a file, read back, merged with
// what one run was asked for, and fitted to a display. SaveWindowState and LoadWindowState work on
// a real file under the temporary folder, and a load that cannot give a state gives nullopt.
// StateToKeep, StartingSize and FitToDisplay are checked as plain functions from tables of cases.
// The tests that write files put the process id in the folder's name and clear it before and
// after, so leftovers cannot decide a result.
TEST(WindowState, WhatIsSavedIsLoadedAndNothingElse) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The "state" folder does not exist yet, so saving has to create the folders above the file as
  // well.
  const std::string path = (dir / "state" / "window").string();
  EXPECT_EQ(LoadWindowState(path), std::nullopt) << "nothing saved yet";
  const WindowState state{{12, -30, 800, 600, true}, true, 35};
  // The returned string is the error; empty means the state was written.
  ASSERT_EQ(SaveWindowState(path, state), "");
  EXPECT_EQ(LoadWindowState(path), state);
  // A file from before the sound was kept: the sound as it starts.
  std::ofstream(path, std::ios::trunc) << "12 30 800 600 1\n";
  EXPECT_EQ(LoadWindowState(path), (WindowState{{12, 30, 800, 600, true}, false, 100}));

  // A line is taken whole or not at all. Five fields or seven are read, but six or eight are
  // refused; a flag must be 0 or 1, and the last field may not leave 0 to 100. Sizes and positions
  // have limits too: 100 by 100, a width of 99999 and an x of 99999999 are all turned down.
  const std::vector<std::string> broken = {
      "",
      "12 30 800",
      "12 30 800 600 2",
      "12 30 800 600 1 extra",
      "12 30 800 600 1 1",
      "12 30 800 600 1 2 50",
      "12 30 800 600 1 1 101",
      "12 30 800 600 1 1 -1",
      "12 30 800 600 1 0 50 7",
      "a b c d e",
      "0 0 100 100 0",
      "0 0 99999 600 0",
      "99999999 0 800 600 0",
      "0 0 -800 600 0",
  };
  for (const std::string& text : broken) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the load reads it.
    std::ofstream(path, std::ios::trunc) << text << "\n";
    EXPECT_EQ(LoadWindowState(path), std::nullopt) << '"' << text << '"';
  }
  fs::remove_all(dir);
}

// What stands where the state file should be is read only when it is a small regular
// file, and never waited for: a FIFO (no writer ever comes), an endless device, a folder,
// a file larger than any state.
TEST(WindowState, OnlyASmallRegularFileIsReadAndNothingBlocks) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("window-odd-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  struct Case {
    const char* what;
    void (*make)(const fs::path& path);
    const char* refused;  // "": read
  };
  // A missing file also loads as nullopt, but with an empty reason: having nothing saved is not a
  // refusal.
  const Case cases[] = {
      {"missing", [](const fs::path&) {}, ""},
      {"a FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
       "not a regular file"},
      {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "not a regular file"},
      {"a huge file",
       [](const fs::path& path) {
         // The first line alone would load, so only the size, 16 + 8000 = 8016 bytes, can be what
         // refuses it.
         std::ofstream(path) << "12 30 800 600 1\n" << std::string(8000, ' ');
       },
       "larger than 4096 bytes"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / ("window" + std::to_string(++number));
    c.make(path);
    // Starts as a text no case expects, so the load has to set it even when the reason is empty.
    std::string refused = "?";
    EXPECT_EQ(LoadWindowState(path.string(), &refused), std::nullopt);
    EXPECT_EQ(refused, c.refused);
  }
  fs::remove_all(dir);
}

TEST(WindowState, WhatTheRunWasAskedForIsNotRemembered) {
  const WindowState before{{10, 20, 800, 600, false}, false, 70};
  struct Case {
    const char* what;
    WindowState now;
    AskedForTheRun asked;
    std::optional<WindowState> remembered;
    WindowState kept;
  };
  // Each value is judged on its own. One that still equals what was asked goes back to the
  // remembered one, or to the default if there is none; one that differs is the player's and is
  // kept. A scale of 3 stands for 1920 by 1440, so 1000 by 750 counts as changed while the volume,
  // still 20, returns to 70. The position is always the present one.
  const std::vector<Case> cases = {
      {"nothing asked: all as it is now",
       {{50, 60, 1024, 768, true}, true, 70},
       {},
       before,
       {{50, 60, 1024, 768, true}, true, 70}},
      {"asked and left so: what was remembered",
       {{50, 60, 1920, 1440, true}, true, 20},
       {3, true, true, 20},
       before,
       {{50, 60, 800, 600, false}, false, 70}},
      {"asked, then changed by the player: the player's",
       {{50, 60, 1000, 750, false}, false, 20},
       {3, true, true, 20},
       before,
       {{50, 60, 1000, 750, false}, false, 70}},
      {"nothing remembered: the defaults",
       {{50, 60, 1280, 960, true}, true, 20},
       {std::nullopt, true, true, 20},
       std::nullopt,
       {{50, 60, 1280, 960, false}, false, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateToKeep(c.now, c.remembered, c.asked), c.kept) << c.what;
  }
}

TEST(WindowState, TheStartingSizeIsTheLargestThatFits) {
  struct Case {
    DisplayArea usable;
    WindowSize size;
  };
  // Twice 640 by 480 is tried before 1.5 times: 1280 by 1024 holds 1280 by 960, but 1024 by 768
  // gets 960 by 720. At 800 by 600 neither fits and the result is 736 by 552, still 4 to 3. The
  // size never drops below 640 by 480, even for an empty area.
  const std::vector<Case> cases = {
      {{0, 0, 1024, 768}, {960, 720}},    // sharply scaled: 1.5 x
      {{0, 0, 1280, 1024}, {1280, 960}},  // whole steps first
      {{0, 0, 1920, 1080}, {1280, 960}},
      {{0, 0, 1366, 768}, {960, 720}},
      {{0, 0, 2560, 1440}, {1280, 960}},
      {{0, 0, 3840, 2160}, {2560, 1920}},
      {{0, 0, 1920, 1032}, {1280, 960}},  // a panel below
      {{0, 0, 800, 600}, {736, 552}},
      {{0, 0, 640, 480}, {640, 480}},  // then fitted to the display as any place is
      {{0, 0, 0, 0}, {640, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartingSize(c.usable), c.size) << c.usable.width << " x " << c.usable.height;
  }
}

struct FitCase {
  const char* what;
  WindowPlace place;
  WindowPlace fitted;
};

TEST(WindowState, APlaceIsBroughtBackOntoTheDisplay) {
  const DisplayArea display{0, 0, 1920, 1080};
  // Centring sets both axes, even if just one was off: (1920 - 800) / 2 = 560 and (1080 - 600) / 2
  // = 240. At y = -550 only 50 of 600 rows show, so the window is moved; at x = 1520 half of its
  // 800 columns show, and it stays.
  const std::vector<FitCase> cases = {
      {"on the display", {100, 50, 1280, 960, false}, {100, 50, 1280, 960, false}},
      {"larger than the display", {0, 0, 4000, 3000, false}, {0, 0, 1920, 1080, false}},
      {"off to the right: centred", {5000, 50, 800, 600, false}, {560, 240, 800, 600, false}},
      {"mostly above: centred", {100, -550, 800, 600, true}, {560, 240, 800, 600, true}},
      {"half on: kept", {1520, 100, 800, 600, false}, {1520, 100, 800, 600, false}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(FitToDisplay(c.place, display), c.fitted) << c.what;
  }
}

}  // namespace
}  // namespace vandrelmoor
