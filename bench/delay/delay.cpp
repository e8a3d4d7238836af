// SPDX-License-Identifier: GPL-2.0-or-later
// 100 counts of DelayCount(30000) in a real window should last 3.000 s: alone and with the
// screen redrawn between the counts. Also what one Present of a changed frame costs, at
// the default window size (whole multiples) and at a size that needs the smoothing step.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace {

using vandrelmoor::Console;

enum class Between { Nothing, Redraw, PlotEachPixelRow };

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Milliseconds of CPU for one Present of a frame that differs from the last one.
double PresentMs(vandrelmoor::Host& host, Console& console) {
  constexpr int kPresents = 200;
  const double cpu = CpuSeconds();
  for (int i = 0; i < kPresents; ++i) {
    console.FillBox(1, 1, 640, 480, i % 16);
    host.Present(console.Frame());
  }
  return (CpuSeconds() - cpu) * 1000.0 / kPresents;
}

double Run(Console& console, Between between) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    if (between == Between::Redraw) {
      console.FillBox(1, 1, 640, 480, i % 16);
      console.LocateText(10, 10);
      console.PrintText("Counting", false);
    } else if (between == Between::PlotEachPixelRow) {
      for (int y = 0; y < 480; ++y) console.FillBox(1, y + 1, 640, y + 1, (i + y) % 16);
    }
    console.DelayCount(30000);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    std::fprintf(stderr, "%s\n", xvfb.Reason().c_str());
    return 1;
  }
  for (const char* renderer : {"software", "accelerated"}) {
    setenv("VANDRELMOOR_RENDERER", renderer, 1);
    std::string error;
    auto host = vandrelmoor::CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
    if (!host) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    Console console(*host, nullptr);
    console.SetScreenMode(vandrelmoor::ScreenMode::ArenaMode);
    const struct {
      const char* label;
      Between between;
    } cases[] = {{"counts alone", Between::Nothing},
                 {"redraw between counts", Between::Redraw},
                 {"480 boxes between counts", Between::PlotEachPixelRow}};
    for (const auto& c : cases) {
      const double seconds = Run(console, c.between);
      std::printf("%-12s 100 x DelayCount(30000), %-26s %.4f s (%+.2f %%)\n", renderer, c.label,
                  seconds, (seconds - 3.0) / 3.0 * 100.0);
      std::fflush(stdout);
    }
    std::printf("%-12s one Present at 1280 x 960: %.2f ms of CPU\n", renderer,
                PresentMs(*host, console));
    SDL_SetWindowSize(dynamic_cast<vandrelmoor::SdlReadback&>(*host).Window(), 1000, 700);
    console.DelayCount(200000);  // lets the window take its new size
    std::printf("%-12s one Present at 1000 x 700:  %.2f ms of CPU\n", renderer,
                PresentMs(*host, console));
    std::fflush(stdout);
  }
  return 0;
}
