// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL window host, from the window module beside the running program
// (hosts/sdl/window_module.h), opened only when a window is wanted.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/host.h"
#include "console/program.h"
#include "hosts/posix/handover.h"
#include "hosts/sdl/sdl_settings.h"

namespace vandrelmoor {

// Opens the module and, through it, the window. On failure it returns null and `error`
// holds one line: the module missing, not loadable, of another build, or no display.
std::unique_ptr<Host> OpenWindowHost(const ProgramIdentity& program, const SdlSettings& settings,
                                     std::optional<HandoverRecord> previous, std::string& error);

}  // namespace vandrelmoor
