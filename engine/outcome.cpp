// SPDX-License-Identifier: GPL-2.0-or-later
// The end of a stage: the victory pictures and jingle with the hand-over to the next stage
// program (or, in the last stage, the ending), and the defeat.
#include <string_view>

#include "console/console.h"
#include "console/music.h"
#include "engine/engine.h"
#include "engine/stage_program.h"
#include "picture/picture.h"

namespace vandrelmoor {
namespace {

// No pause between the images of one picture file.
constexpr float kPictureDelay = 0.0f;

constexpr std::string_view kVictoryJingle = "a20c20d20e20d20a20c20d20";
constexpr std::string_view kEndingTuneFirst = "a20a20d20e20f20a20c20a20e20>a20d20e20f20g20";
constexpr std::string_view kEndingTuneSecond = "<a20a20d20e20f20a20c20a20e20>a20d20e20f20g20";
constexpr std::string_view kDefeatTune = "a9d9d9g9e9e9c9a9";

// Of the 70 line ends, the first 23 only walk the cursor from row 1 down to row 24 of the
// picture screen's text window; the other 47 each lift the window by one 8-pixel text row,
// more than the 24 it takes to carry the whole picture out.
constexpr int kScrollOutLines = 70;
// Pixel rows 180-199: the bottom of the window and row 25, which the scroll does not move.
constexpr int kBandTop = 180;
constexpr int kBandBottom = 200;
constexpr int kBandRight = 320;
constexpr int kScrollOutCount = 30000;

[[noreturn]] void Ending(Console& console) {
  ShowPicture(console, "end1.gif", kPictureDelay);
  PlayMusic(console, kEndingTuneFirst);
  PlayMusic(console, kEndingTuneSecond);
  console.WaitForKey(7);
  ShowPicture(console, "end2.gif", kPictureDelay);
  console.WaitForKey(7);
  for (int line = 0; line < kScrollOutLines; ++line) {
    console.PrintText("", true);
    console.FillBox(0, kBandTop, kBandRight, kBandBottom, 0);
    console.DelayCount(kScrollOutCount);
  }
  console.EndProgram(LastScreen::Stays);
}

}  // namespace

void Victory(StageProgram& program) {
  Console& console = program.console;
  ShowPicture(console, "win1.gif", kPictureDelay);
  PlayMusic(console, kVictoryJingle);
  console.WaitForKey(5);
  if (program.stage.NextProgram.empty()) Ending(console);
  ShowPicture(console, "win2.gif", kPictureDelay);
  console.WaitForKey(5);
  console.RunProgram(program.stage.NextProgram);
}

void Defeat(StageProgram& program) {
  Console& console = program.console;
  ShowPicture(console, "lose1.gif", kPictureDelay);
  PlayMusic(console, kDefeatTune);
  console.EndProgram(LastScreen::Stays);
}

}  // namespace vandrelmoor
