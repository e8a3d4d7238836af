// SPDX-License-Identifier: GPL-2.0-or-later
// Key-to-frame latency on the SDL host, in a window on a private Xvfb.
//
// The game itself: FRAYON2 in a window at its default size, started afresh for each
// sample, waits for the key of its first round. A key press of "1" (the Arrow strike) is
// sent to its window through the X server at a random moment of that wait, and the
// window's pixels are read back from the X server until (a) the move's message on text
// row 25 shows, the first change of the screen, and (b) the arrow's first step on text
// row 13 shows. Each sample holds everything between the keyboard and the screen: the X
// server, SDL's event queue, the host's wait, the game's answer and the frame's way to
// the window.
//
// A synthetic probe beside it, for the menu's ReadKey polling, which the game reaches
// only after its title: a program of its own on the console and the SDL host that polls
// ReadKey and turns a box in the arena's middle from one colour to the other at each key.
//
//   bench_latency [SAMPLES [GAME_DIR]]   (default 100 presses per case; GAME_DIR: the
//                                         stage programs, by default this build's)
#include <SDL.h>

#include <atomic>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/latency/x_prober.h"
#include "bench/support/bench_support.h"
#include "console/console.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/sdl_readback.h"
#include "tests/sdl/xvfb.h"

namespace {

using vandrelmoor::Console;
using vandrelmoor::ScreenMode;
using vandrelmoor::bench::MonotonicUs;
using vandrelmoor::bench::ProbedWindow;
using vandrelmoor::bench::Region;
using vandrelmoor::bench::XClient;
using vandrelmoor::bench::XProber;

// One refresh of a 60 Hz display: what waiting for vertical sync could add to each frame.
constexpr double kRefreshMs = 1000.0 / 60.0;
constexpr std::int64_t kGiveUpUs = 2'000'000;

// --- The game's round -----------------------------------------------------------------

struct RoundSample {
  double first_change_ms = -1.0;
  double first_step_ms = -1.0;
};

// A text cell range of the arena (8 x 16 pixels a cell, rows and columns from 1) in the
// window's pixels, for a window that shows the 640 x 480 arena over its whole 4:3 size.
Region Cells(const ProbedWindow& window, int row, int column, int columns) {
  const int x0 = (column - 1) * 8 * window.width / 640;
  const int x1 = (column - 1 + columns) * 8 * window.width / 640;
  const int y0 = (row - 1) * 16 * window.height / 480;
  const int y1 = row * 16 * window.height / 480;
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whether the trace holds the first round's wait: a "wait" line without a time limit.
bool RoundWaitTraced(std::ifstream& trace, std::string& pending) {
  std::string line;
  while (std::getline(trace, line)) {
    if (trace.eof()) {  // a line still being written
      pending += line;
      break;
    }
    pending += line;
    const bool wait = pending.find("\"ev\":\"wait\"") != std::string::npos &&
                      pending.find("\"seconds\":0") != std::string::npos;
    pending.clear();
    if (wait) return true;
  }
  trace.clear();
  return false;
}

RoundSample MeasureOneRound(const std::string& game_dir, const std::string& scratch,
                            std::mt19937& random, std::string& error) {
  RoundSample sample;
  const std::string trace_path = scratch + "/trace.jsonl";
  std::remove(trace_path.c_str());
  const pid_t pid = vandrelmoor::bench::Start(
      {{game_dir + "/FRAYON2"},
       {"VANDRELMOOR_TRACE=" + trace_path, "VANDRELMOOR_MUTE=1", "XDG_STATE_HOME=" + scratch},
       game_dir});
  XClient x;
  ProbedWindow window;
  std::ifstream trace;
  std::string pending;
  bool waiting = false;
  const std::int64_t give_up = MonotonicUs() + 20'000'000;
  while ((!waiting || window.id == 0) && MonotonicUs() < give_up) {
    if (!trace.is_open()) trace.open(trace_path);
    if (!waiting && trace.is_open()) waiting = RoundWaitTraced(trace, pending);
    if (window.id == 0) window = x.WindowOf(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!waiting || window.id == 0 || window.width < 640) {
    error = window.id == 0 ? "FRAYON2 showed no window" : "FRAYON2 did not reach its round";
    vandrelmoor::bench::Stop(pid);
    return sample;
  }
  // A random moment of the wait, after the first frame's exposure has been drawn.
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(80'000, 160'000)(random)));
  const Region message = Cells(window, 25, 3, 8);
  const Region arrow = Cells(window, 13, 20, 3);
  const std::vector<std::uint32_t> message_before = x.Grab(window.id, message);
  const std::vector<std::uint32_t> arrow_before = x.Grab(window.id, arrow);
  const std::int64_t start = MonotonicUs();
  x.SendKey(window.id, "1", true);
  for (std::int64_t now = start; now - start < kGiveUpUs; now = MonotonicUs()) {
    const bool message_changed = x.Grab(window.id, message) != message_before;
    const bool arrow_changed = x.Grab(window.id, arrow) != arrow_before;
    const double ms = static_cast<double>(MonotonicUs() - start) / 1000.0;
    if ((message_changed || arrow_changed) && sample.first_change_ms < 0) {
      sample.first_change_ms = ms;
    }
    if (arrow_changed) {
      sample.first_step_ms = ms;
      break;
    }
  }
  x.SendKey(window.id, "1", false);
  vandrelmoor::bench::Stop(pid);
  if (sample.first_step_ms < 0) error = "the arrow did not show within 2 s";
  return sample;
}

// --- The synthetic menu probe ---------------------------------------------------------

constexpr int kFirstColour = 1;   // blue
constexpr int kSecondColour = 2;  // green
// Standard VGA blue and green, as the window shows them.
constexpr unsigned long kFirstRgb = 0x0000AA;
constexpr unsigned long kSecondRgb = 0x00AA00;

void DrawBox(Console& console, int colour) {
  console.FillBox(220, 140, 420, 340, colour);
}

// The game's side: answers every key until the window is closed.
void AnswerInMenu(Console& console) {
  int colour = kFirstColour;
  for (;;) {
    if (console.ReadKey().empty()) continue;
    colour = colour == kFirstColour ? kSecondColour : kFirstColour;
    DrawBox(console, colour);
  }
}

std::vector<double> MeasureMenuProbe(int samples, std::string& error) {
  setenv("VANDRELMOOR_SCALE", "1", 1);
  std::unique_ptr<vandrelmoor::Host> host =
      vandrelmoor::CreateSdlHost({"BENCH", "Vandrelmoor", {}}, error);
  unsetenv("VANDRELMOOR_SCALE");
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
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  try {
    AnswerInMenu(console);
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

void Report(const std::string& name, const std::vector<double>& latencies) {
  vandrelmoor::bench::Note("%s: %zu samples, min %.3f ms, 95th percentile %.3f ms, max %.3f ms",
                           name.c_str(), latencies.size(), Percentile(latencies, 0.0),
                           Percentile(latencies, 0.95), Percentile(latencies, 1.0));
  vandrelmoor::bench::Figure(name + ", median", vandrelmoor::bench::Median(latencies), "ms",
                             "one 60 Hz refresh", kRefreshMs);
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  const std::string game_dir = argc > 2 ? argv[2] : VANDRELMOOR_GAME_DIR;
  vandrelmoor::bench::InitXThreads();
  vandrelmoor::testing::Xvfb xvfb;
  const std::string round_change = "key-to-frame latency, FRAYON2 round, first change";
  const std::string round_step = "key-to-frame latency, FRAYON2 round, the arrow's first step";
  const std::string menu = "key-to-frame latency, synthetic probe, menu's ReadKey polling";
  if (!xvfb.Ready()) {
    for (const std::string& name : {round_change, round_step, menu}) {
      vandrelmoor::bench::Unmeasured(name, xvfb.Reason());
    }
    return 0;
  }
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("VANDRELMOOR_HANDOVER");

  vandrelmoor::bench::ScratchDir scratch("vm-bench-latency");
  std::mt19937 random(2024);
  std::vector<double> changes;
  std::vector<double> steps;
  std::string error;
  for (int i = 0; i < samples && error.empty(); ++i) {
    const RoundSample sample = MeasureOneRound(game_dir, scratch.Path(), random, error);
    if (sample.first_step_ms < 0) break;
    changes.push_back(sample.first_change_ms);
    steps.push_back(sample.first_step_ms);
  }
  if (steps.empty()) {
    vandrelmoor::bench::Unmeasured(round_change, error);
    vandrelmoor::bench::Unmeasured(round_step, error);
  } else {
    if (!error.empty()) vandrelmoor::bench::Note("FRAYON2 round: %s", error.c_str());
    Report(round_change, changes);
    Report(round_step, steps);
  }

  error.clear();
  const std::vector<double> latencies = MeasureMenuProbe(samples, error);
  if (latencies.empty()) {
    vandrelmoor::bench::Unmeasured(menu, error);
  } else {
    if (!error.empty()) vandrelmoor::bench::Note("%s: %s", menu.c_str(), error.c_str());
    Report(menu, latencies);
  }
  return 0;
}
