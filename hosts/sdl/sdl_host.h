// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window host: a resizable window, keys from the keyboard, the tone generator
// on the audio device, and real time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "console/program.h"
#include "hosts/posix/handover.h"
#include "hosts/sdl/sdl_settings.h"

namespace vandrelmoor {

// The X window class (WM_CLASS) of every stage program's window, and the menu entry's
// StartupWMClass.
inline constexpr const char* kWindowClass = "vandrelmoor";

// Opens the window for `program` (its title and icon), taking over the window's place,
// size and fullscreen state from the previous program of the run when there was one.
// Returns null with a one-line reason in `error` when there is no display.
std::unique_ptr<Host> CreateSdlHost(const ProgramIdentity& program, const SdlSettings& settings,
                                    std::optional<HandoverRecord> previous, std::string& error);
// The same with the settings and the hand-over record taken from the environment.
std::unique_ptr<Host> CreateSdlHost(const ProgramIdentity& program, std::string& error);

}  // namespace vandrelmoor
