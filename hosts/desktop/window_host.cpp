// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/desktop/window_host.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>

#include "hosts/posix/exec.h"
#include "hosts/sdl/window_module.h"

namespace vandrelmoor {

std::unique_ptr<Host> OpenWindowHost(const ProgramIdentity& program, const SdlSettings& settings,
                                     std::optional<HandoverRecord> previous, std::string& error) {
  const ProgramFile file = FindBesideProgram(kWindowModuleFile);
  if (file.path.empty()) {
    error = "cannot find the window host: " + file.error;
    return {};
  }
  const std::string& path = file.path;
  if (struct stat info{}; ::stat(path.c_str(), &info) != 0) {
    error = "the window host " + path + " is missing (" + std::strerror(errno) +
            "): install it beside the program, or play headless with VANDRELMOOR_HEADLESS=1";
    return {};
  }
  // Every symbol bound now, so that a module that does not fit fails here with a reason,
  // not at its first call. The module stays loaded for the rest of the process: the
  // window system's and the sound server's libraries it brought keep threads and handlers
  // of their own, and the process ends or is replaced soon after the host is gone.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = ::dlerror();
    error = "cannot load the window host " + path + ": " + (reason ? reason : "unknown error");
    return {};
  }
  const auto* build = static_cast<const char*>(::dlsym(module, kWindowModuleBuildSymbol));
  using Entry = const WindowModule* (*)();
  const auto entry = reinterpret_cast<Entry>(::dlsym(module, kWindowModuleEntrySymbol));
  if (build == nullptr || entry == nullptr) {
    error = "the window host " + path + " is not a window module of this game";
    return {};
  }
  if (std::strcmp(build, VANDRELMOOR_WINDOW_MODULE_BUILD) != 0) {
    error = "the window host " + path + " is of another build than " + program.name +
            ": install the game's programs and its window host together";
    return {};
  }
  std::unique_ptr<Host> host = entry()->create(program, settings, std::move(previous), error);
  if (!host && error.empty()) error = "no display";
  return host;
}

}  // namespace vandrelmoor
