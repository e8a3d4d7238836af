// 100 counts of DelayCount(30000) in a real window should last 3.000 s: alone, with the
// screen redrawn between the counts, and with a tone sounding in each.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/sdl_host.h"
#include "tests/sdl/xvfb.h"

namespace {

using vandrelmoor::Console;

enum class Between { Nothing, Redraw, PlotEachPixelRow };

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
    auto host = vandrelmoor::CreateSdlHost("BENCH", error);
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
  }
  return 0;
}
