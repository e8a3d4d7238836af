// The window's place kept between runs, and brought back onto the display.
#include "hosts/sdl/window_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;

TEST(WindowState, WhatIsSavedIsLoadedAndNothingElse) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("window-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string path = (dir / "state" / "window").string();
  EXPECT_EQ(LoadWindowPlace(path), std::nullopt) << "nothing saved yet";
  const WindowPlace place{12, -30, 800, 600, true};
  ASSERT_EQ(SaveWindowPlace(path, place), "");
  EXPECT_EQ(LoadWindowPlace(path), place);

  const std::vector<std::string> broken = {
      "",
      "12 30 800",
      "12 30 800 600 2",
      "12 30 800 600 1 extra",
      "a b c d e",
      "0 0 100 100 0",
      "0 0 99999 600 0",
      "99999999 0 800 600 0",
      "0 0 -800 600 0",
  };
  for (const std::string& text : broken) {
    std::ofstream(path, std::ios::trunc) << text << "\n";
    EXPECT_EQ(LoadWindowPlace(path), std::nullopt) << '"' << text << '"';
  }
  fs::remove_all(dir);
}

struct FitCase {
  const char* what;
  WindowPlace place;
  WindowPlace fitted;
};

TEST(WindowState, APlaceIsBroughtBackOntoTheDisplay) {
  const DisplayArea display{0, 0, 1920, 1080};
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
