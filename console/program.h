// A stage program's entry on the console: chooses the host from the environment
// (VANDRELMOOR_HEADLESS and the other host variables), opens the trace, builds the one
// Console of the program, runs `body` and turns its end into the exit status.
#pragma once

#include <functional>
#include <string_view>

namespace vandrelmoor {

class Console;

// `program_name` is the stage program's own name ("VANDREL", "FRAYON2"), as the trace
// and the window title show it. Returns the process's exit status: 0 for EndProgram and a
// closed window, 1 for a next program that could not be started, 2 for a host set-up
// error (bad key script, unwritable shots folder, no display), 3 for the input exhausted.
int RunConsoleProgram(std::string_view program_name, const std::function<void(Console&)>& body);

}  // namespace vandrelmoor
