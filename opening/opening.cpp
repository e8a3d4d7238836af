// SPDX-License-Identifier: GPL-2.0-or-later
// The stage-1 program's opening: the title picture and tune, the animated menu and the
// info picture.
#include "opening/opening.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/music.h"
#include "picture/picture.h"

namespace vandrelmoor {
namespace {

// No pause between the images of one picture file.
constexpr float kPictureDelay = 0.0f;

// Strings 2, 4 and 6 are the same; the octave steps carry from one string to the next, so
// the tune starts in octave 4 and leaves octave 1 behind for the rest of the program.
constexpr std::array<std::string_view, 7> kTitleTune = {
    "a10b10c12d12e13a14d15f15e15g16c16d18a17d19e20",
    "g20a20>a20d20e20f20g20c20<<a20d20e20c20g20a20",
    "<g20e20d20c20a20e20f20c20g20",
    "g20a20>a20d20e20f20g20c20<<a20d20e20c20g20a20",
    "<g20e20d20c20a20e20f20c20g20>>>",
    "g20a20>a20d20e20f20g20c20<<a20d20e20c20g20a20",
    "<g20e20d20c20a20e20f20c20g20a20a20",
};

// Code page 437 shades: light, medium, dark, full block.
constexpr char kLightShade = '\xB0';
constexpr char kMediumShade = '\xB1';
constexpr char kDarkShade = '\xB2';
constexpr char kFullBlock = '\xDB';

// One block of a pass: its character, and the colour switched to before it is placed
// (-1: the colour in force stays).
struct MenuBlock {
  char character;
  int colour_before;
};
constexpr std::array<MenuBlock, 5> kMenuBlocks = {{
    {kMediumShade, -1},
    {kDarkShade, 7},
    {kLightShade, -1},
    {kFullBlock, 8},
    {kMediumShade, -1},
}};

struct MenuLine {
  int row;
  int column;
  int colour;
  std::string_view text;
};
constexpr std::array<MenuLine, 5> kMenuLines = {{
    {5, 20, 6, "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB Vandrelmoor \xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0"},
    {10, 32, 2, "\xB0\xB1\xB2\xDB Menu \xDB\xB2\xB1\xB0"},
    {13, 29, 4, "\xB0\xB1\xB2\xDB 1 = Start \xDB\xB2\xB1\xB0"},
    {16, 30, 9, "\xB0\xB1\xB2\xDB 2 = Info \xDB\xB2\xB1\xB0"},
    {19, 30, 11, "\xB0\xB1\xB2\xDB 3 = Exit \xDB\xB2\xB1\xB0"},
}};

// A random place 1..limit, the product taken in single precision as the game's numbers
// are. For limits of 27 and 80 the largest RandomUnit still rounds below the limit.
std::int16_t RandomPlace(Console& console, std::int16_t limit) {
  const float scaled = console.RandomUnit() * static_cast<float>(limit);
  return static_cast<std::int16_t>(std::floor(scaled) + 1);
}

}  // namespace

void TitleSequence(Console& console) {
  ShowPicture(console, "title.gif", kPictureDelay);
  for (const std::string_view music : kTitleTune) PlayMusic(console, music);
  console.WaitForKey(0);
}

void MainMenu(Console& console) {
  console.SetScreenMode(ScreenMode::ArenaMode);
  const std::int16_t MenuRows = 27;
  const std::int16_t MenuColumns = 80;
  console.ClearScreen();
  for (;;) {
    console.SetTextColor(8);
    console.SeedRandomFromClock();
    for (const MenuBlock& block : kMenuBlocks) {
      const std::int16_t row = RandomPlace(console, MenuRows);
      const std::int16_t column = RandomPlace(console, MenuColumns);
      if (block.colour_before >= 0) console.SetTextColor(block.colour_before);
      console.LocateText(row, column);
      console.PrintText(std::string_view(&block.character, 1), true);
    }
    for (const MenuLine& line : kMenuLines) {
      console.SetTextColor(line.colour);
      console.LocateText(line.row, line.column);
      console.PrintText(line.text, true);
    }
    const std::string key = console.ReadKey();
    if (key == "1") {
      console.ClearScreen();
      return;
    }
    if (key == "2") {
      ShowInfo(console);
    } else if (key == "3") {
      console.EndProgram();
    }
  }
}

void ShowInfo(Console& console) {
  ShowPicture(console, "info.gif", kPictureDelay);
  console.WaitForKey(0);
  console.SetScreenMode(ScreenMode::ArenaMode);
}

}  // namespace vandrelmoor
