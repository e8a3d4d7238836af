// SPDX-License-Identifier: GPL-2.0-or-later
// A stage-like program for the tests of the window host's own messages: a blue arena
// screen, then (PROBE_MODE) a wait for a key without limit ("wait") or the program's end
// with its last screen kept ("end").
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/program.h"

int main(int argc, char** argv) {
  using vandrelmoor::Console;
  const char* mode = std::getenv("PROBE_MODE");
  const std::string what = mode != nullptr ? mode : "end";
  return vandrelmoor::RunConsoleProgram({"PROBE", "Vandrelmoor probe", {}},
                                        {argv + 1, static_cast<std::size_t>(argc - 1)},
                                        [&what](Console& console) {
                                          console.SetScreenMode(vandrelmoor::ScreenMode::ArenaMode);
                                          console.FillBox(0, 0, 639, 479, 1);
                                          if (what == "wait") {
                                            console.WaitForKey(0);
                                            console.EndProgram();
                                          }
                                          console.EndProgram(vandrelmoor::LastScreen::Stays);
                                        });
}
