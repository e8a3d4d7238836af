// SPDX-License-Identifier: GPL-2.0-or-later
// The browser latency benchmark's program: each key turns a box in the middle of the
// arena from one colour to the other, the first kRoundKeys keys taken as a round takes
// them (WaitForKey, then ReadKey), the rest as the menu polls (ReadKey alone). It runs in
// the page like a stage program, so each sample holds everything between the browser's
// key event and the frame on the canvas: the page's queue, the wake-up of the module's
// wait, the console's answer and the canvas drawing.
#include "console/console.h"
#include "console/program.h"

namespace {

using vandrelmoor::Console;

constexpr int kRoundKeys = 200;
constexpr int kFirstColour = 1;   // blue
constexpr int kSecondColour = 2;  // green

void DrawBox(Console& console, int colour) {
  console.FillBox(220, 140, 420, 340, colour);
}

}  // namespace

int main() {
  return vandrelmoor::RunConsoleProgram(
      {"LATENCY", "Vandrelmoor latency", {}}, [](Console& console) {
        console.SetScreenMode(vandrelmoor::ScreenMode::ArenaMode);
        int colour = kFirstColour;
        DrawBox(console, colour);
        for (int keys = 0;;) {
          if (keys < kRoundKeys) console.WaitForKey(0);
          if (console.ReadKey().empty()) continue;
          ++keys;
          colour = colour == kFirstColour ? kSecondColour : kFirstColour;
          DrawBox(console, colour);
        }
      });
}
