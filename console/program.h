// SPDX-License-Identifier: GPL-2.0-or-later
// A program's entry on the console. The host library linked into the program (the
// desktop's, which chooses the SDL window or the headless host from the environment, or
// the browser's) provides RunConsoleProgram: it builds the host and the trace, the one
// Console of the program, runs `body` and turns its end into the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vandrelmoor {

class Console;

// A square RGBA picture for the window's icon.
struct IconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;  // size * size pixels, row after row, 4 bytes each
};

// What a program tells the host that runs it; the host knows nothing else of the game.
struct ProgramIdentity {
  std::string name;          // "VANDREL": as the trace and the reports name the program
  std::string window_title;  // "Vandrelmoor — stage 1"
  IconImage icon;            // size 0: none
};

// `arguments`: the command line after the program's name, for the host's own options
// (the game takes none). Returns the process's exit status: 0 for EndProgram and a closed
// window, 1 for a next program that could not be started, 2 for a host set-up error (bad
// key script, unwritable shots folder, no display, an unknown option), 3 for the input
// exhausted.
int RunConsoleProgram(const ProgramIdentity& program, std::span<const char* const> arguments,
                      const std::function<void(Console&)>& body);
inline int RunConsoleProgram(const ProgramIdentity& program,
                             const std::function<void(Console&)>& body) {
  return RunConsoleProgram(program, {}, body);
}

}  // namespace vandrelmoor
