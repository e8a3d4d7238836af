// SPDX-License-Identifier: GPL-2.0-or-later
// The window module's two exported symbols (hosts/sdl/window_module.h); everything else in
// the module is local to it (window_module.map).
#include "hosts/sdl/window_module.h"

#include "hosts/sdl/sdl_host.h"

namespace vandrelmoor {
namespace {

constexpr WindowModule kEntry{[](const ProgramIdentity& program, const SdlSettings& settings,
                                 std::optional<HandoverRecord> previous, std::string& error) {
  return CreateSdlHost(program, settings, std::move(previous), error);
}};

}  // namespace
}  // namespace vandrelmoor

extern "C" {
[[gnu::visibility("default")]] extern const char vandrelmoor_window_module_build[];
const char vandrelmoor_window_module_build[] = VANDRELMOOR_WINDOW_MODULE_BUILD;

[[gnu::visibility("default")]] const vandrelmoor::WindowModule* vandrelmoor_window_module() {
  return &vandrelmoor::kEntry;
}
}
