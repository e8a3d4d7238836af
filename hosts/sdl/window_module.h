// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL window host as a module of its own, a shared object beside the stage programs
// that the desktop entry opens only when a window is wanted: a headless run then maps
// neither SDL nor the X11, Wayland, sound and D-Bus libraries behind it.
//
// The module carries its own copy of the console core and the POSIX glue, and the two
// sides pass each other only the types of the host interface. The one piece of
// process-wide state, the stop signals' flag and pipe (hosts/posix/signals.h), is not in
// the module: its window waits read the program's, which the program exports
// (hosts/desktop/window_exports.list), so a signal noted by the program's handler wakes
// them. The program opens a module only of its own build: both carry kWindowModuleBuild,
// a digest of the headers whose types cross between them, the compiler and its flags.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/host.h"
#include "console/program.h"
#include "hosts/posix/handover.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/sdl/window_module_build.h"

namespace vandrelmoor {

// The module's file, beside the stage programs.
inline constexpr char kWindowModuleFile[] = "vandrelmoor-sdl.so";
// Its two symbols: the build it was made by (a string, read before anything else is
// touched) and the function that returns its entry points.
inline constexpr char kWindowModuleBuildSymbol[] = "vandrelmoor_window_module_build";
inline constexpr char kWindowModuleEntrySymbol[] = "vandrelmoor_window_module";

struct WindowModule {
  // CreateSdlHost (hosts/sdl/sdl_host.h).
  std::unique_ptr<Host> (*create)(const ProgramIdentity& program, const SdlSettings& settings,
                                  std::optional<HandoverRecord> previous, std::string& error);
};

}  // namespace vandrelmoor
