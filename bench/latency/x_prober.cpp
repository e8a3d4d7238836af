// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/latency/x_prober.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "bench/support/bench_support.h"

namespace vandrelmoor::bench {

// Measures key-to-screen latency by sending a press and then polling one pixel without sleeping,
// so a reading is no finer than one grab takes.
unsigned long X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo fails unless the caller fills in the version first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return 0;
  }
  return info.info.x11.window;
}

unsigned long XProber::Middle() {
  const std::vector<std::uint32_t> pixel =
      client_.Grab(window_.id, {window_.width / 2, window_.height / 2, 1, 1});
  return pixel.empty() ? 0 : pixel.front();
}

// The pixel must not already be `expected`, or the first poll ends the wait.
double XProber::Sample(unsigned long expected) {
  const std::int64_t start = MonotonicUs();
  client_.SendKey(window_.id, "1", true);
  double latency = -1.0;
  while (MonotonicUs() - start < 2'000'000) {
    if (Middle() == expected) {
      latency = static_cast<double>(MonotonicUs() - start) / 1000.0;
      break;
    }
  }
  // A timeout gets here too, so the key is released either way.
  client_.SendKey(window_.id, "1", false);
  return latency;
}

}  // namespace vandrelmoor::bench
