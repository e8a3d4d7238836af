// Key-to-frame latency on the SDL host, in a window on a private Xvfb.
//
// The game's side runs on the main thread as the game does: a round that waits for a key
// (WaitForKey, then ReadKey) and a menu that polls ReadKey; each key turns a box in the
// middle of the arena from one colour to the other. A second thread, on its own X
// connection, sends a key press to the window at a random moment, then reads the
// window's middle pixel back from the X server until the new colour is there. So each
// sample holds everything between the keyboard and the screen: the X server, SDL's event
// queue, the host's wait, the game's answer and the frame's way to the window.
//
//   bench_latency [SAMPLES]      (default 200 per case)
#include <SDL.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency/x_prober.h"
#include "bench/support/bench_support.h"
#include "console/console.h"
#include "console/sdl/sdl_host.h"
#include "console/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace {

using vandrelmoor::Console;
using vandrelmoor::ScreenMode;
using vandrelmoor::bench::MonotonicUs;

// One refresh of a 60 Hz display: what waiting for vertical sync could add to each frame.
constexpr double kRefreshMs = 1000.0 / 60.0;
constexpr int kFirstColour = 1;   // blue
constexpr int kSecondColour = 2;  // green
// Standard VGA blue and green, as the window shows them.
constexpr unsigned long kFirstRgb = 0x0000AA;
constexpr unsigned long kSecondRgb = 0x00AA00;

using vandrelmoor::bench::ProbedWindow;
using vandrelmoor::bench::XProber;

void DrawBox(Console& console, int colour) {
  console.FillBox(220, 140, 420, 340, colour);
}

enum class Case { Round, Menu };

// The game's side: answers every key until the window is closed.
void Answer(Console& console, Case how) {
  int colour = kFirstColour;
  for (;;) {
    if (how == Case::Round) console.WaitForKey(0);
    if (console.ReadKey().empty()) continue;
    colour = colour == kFirstColour ? kSecondColour : kFirstColour;
    DrawBox(console, colour);
  }
}

std::vector<double> Measure(Case how, int samples, std::string& error) {
  std::unique_ptr<vandrelmoor::Host> host =
      vandrelmoor::CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
  if (!host) return {};
  auto* readback = dynamic_cast<vandrelmoor::SdlReadback*>(host.get());
  ProbedWindow window;
  if (readback != nullptr) window.id = vandrelmoor::bench::X11WindowOf(readback->Window());
  if (window.id == 0) {
    error = "no X11 window";
    return {};
  }
  SDL_GetWindowSize(readback->Window(), &window.width, &window.height);
  Console console(*host, nullptr);
  console.SetScreenMode(ScreenMode::ArenaMode);
  DrawBox(console, kFirstColour);

  std::vector<double> latencies;
  std::atomic<bool> ready{false};
  std::thread prober_thread([&] {
    XProber prober(window);
    if (prober.Ready()) {
      // Until the first frame is in the window.
      while (prober.Middle() != kFirstRgb)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::mt19937 random(12345);
      std::uniform_int_distribution<int> pause_us(20'000, 60'000);
      unsigned long expected = kSecondRgb;
      for (int i = 0; i < samples; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        const double ms = prober.Sample(expected);
        if (ms < 0) break;
        latencies.push_back(ms);
        expected = expected == kSecondRgb ? kFirstRgb : kSecondRgb;
      }
    }
    ready = true;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  try {
    Answer(console, how);
  } catch (const vandrelmoor::ProgramEnded&) {
  }
  prober_thread.join();
  if (latencies.size() < static_cast<std::size_t>(samples)) {
    error = "the window did not answer every key (" + std::to_string(latencies.size()) + " of " +
            std::to_string(samples) + ")";
  }
  return latencies;
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  vandrelmoor::bench::InitXThreads();
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    vandrelmoor::bench::Unmeasured("key-to-frame latency", xvfb.Reason());
    return 0;
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("VANDRELMOOR_SCALE", "1", 1);
  unsetenv("VANDRELMOOR_HANDOVER");
  for (const auto& [how, name] :
       {std::pair{Case::Round, "key-to-frame latency, round's WaitForKey"},
        std::pair{Case::Menu, "key-to-frame latency, menu's ReadKey"}}) {
    std::string error;
    const std::vector<double> latencies = Measure(how, samples, error);
    if (latencies.empty()) {
      vandrelmoor::bench::Unmeasured(name, error);
      continue;
    }
    if (!error.empty()) vandrelmoor::bench::Note("%s: %s", name, error.c_str());
    vandrelmoor::bench::Note("%s: %zu samples, min %.3f ms, 95th percentile %.3f ms, max %.3f ms",
                             name, latencies.size(), Percentile(latencies, 0.0),
                             Percentile(latencies, 0.95), Percentile(latencies, 1.0));
    vandrelmoor::bench::Figure(std::string(name) + ", median",
                               vandrelmoor::bench::Median(latencies), "ms", "one 60 Hz refresh",
                               kRefreshMs);
  }
  return 0;
}
