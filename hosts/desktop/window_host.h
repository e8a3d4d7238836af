// The SDL window host, from the window module beside the running program
// (hosts/sdl/window_module.h), opened only when a window is wanted.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/host.h"
#include "console/program.h"
#include "hosts/posix/handover.h"
#include "hosts/posix/settings.h"

namespace vandrelmoor {

struct WindowHost {
  std::unique_ptr<Host> host;
  // Keeps the last screen shown after the program's end, until the player has seen it.
  void (*hold_last_screen)(Host& host) = nullptr;
};

// Opens the module and, through it, the window. On failure the host is null and `error`
// holds one line: the module missing, not loadable, of another build, or no display.
WindowHost OpenWindowHost(const ProgramIdentity& program, const HostSettings& settings,
                          std::optional<HandoverRecord> previous, std::string& error);

}  // namespace vandrelmoor
