// SPDX-License-Identifier: GPL-2.0-or-later
// A small program on the console for the hand-over tests: it prints every key it reads,
// starts itself again on "n", shows the clock on "c" and ends on "q".
#include <string>

#include "console/console.h"
#include "console/program.h"

int main() {
  using vandrelmoor::Console;
  return vandrelmoor::RunConsoleProgram({"PROBE", "Vandrelmoor", {}}, [](Console& console) {
    console.SetScreenMode(vandrelmoor::ScreenMode::ArenaMode);
    for (;;) {
      console.WaitForKey(0);
      const std::string key = console.ReadKey();
      console.PrintText("got " + key, true);
      if (key == "c") console.PrintText(std::to_string(console.ClockSeconds()), true);
      if (key == "n") {
        console.DelayCount(1000);  // keys pressed now are handed over still queued
        console.RunProgram("headless_probe");
      }
      if (key == "q") console.EndProgram();
    }
  });
}
