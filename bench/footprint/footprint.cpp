// SPDX-License-Identifier: GPL-2.0-or-later
// CPU use and resident memory at rest, side by side, in two set-ups of the machine:
//  - no sound device (the machine's own: no sound card, no sound server): FRAYON2 waiting
//    for the key of its first round in a real window, the SDL2 peer (one frame drawn, then
//    SDL_WaitEvent), and DOSBox at its prompt;
//  - a sound device, SDL's disk driver writing into /dev/null in real time as a sound card
//    plays: FRAYON2, the same muted (VANDRELMOOR_MUTE=1, no audio subsystem), and the SDL2
//    peer holding an audio device open.
// All run at the same time on one private Xvfb, so each round measures them in the same
// 30 s of the machine's life; the figures are the medians of the rounds.
//
//   bench_footprint [ROUNDS [GAME_DIR]]    GAME_DIR: another build's game folder, for A/B
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor::bench;

constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 30;
constexpr int kDefaultRounds = 3;

// DOSBox's own defaults (cycles=auto, 16 MB, the SVGA card), with nothing mounted and no
// autoexec, so it sits at its Z:\> prompt. No sound and no MIDI: the machine has no device
// for them, as the stage program has none in that set-up either.
constexpr const char* kDosboxConfig =
    "[sdl]\nfullscreen=false\noutput=surface\n"
    "[mixer]\nnosound=true\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[autoexec]\n";

// SDL's disk driver: a sound device that needs neither a card nor a server. It sleeps one
// buffer's time between writes, so its thread runs as a real device's does.
const std::vector<std::string> kDiskAudio = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"};

struct Subject {
  std::string name;
  ChildSpec spec;
  std::vector<double> cpu_percent;
  std::vector<double> ticks;  // the kernel's clock ticks (utime + stime), exited threads too
  std::vector<double> rss_mb;
};

// utime + stime of the whole process, in clock ticks: the count "0 ticks" speaks of.
long Ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return 0;
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  return values.size() > 12 ? std::stol(values[11]) + std::stol(values[12]) : 0;
}

std::vector<std::string> With(std::vector<std::string> env, const std::string& more) {
  env.push_back(more);
  return env;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const std::string game_dir = argc > 2 ? argv[2] : VANDRELMOOR_GAME_DIR;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // The set-up without a sound device is the machine's own: nothing may point SDL at one.
  unsetenv("SDL_AUDIODRIVER");
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    Unmeasured("idle CPU, FRAYON2 waiting in its fight", xvfb.Reason());
    Unmeasured("resident memory, FRAYON2 in its fight", xvfb.Reason());
    return 1;
  }
  ScratchDir scratch("vm-bench-footprint");
  const std::string frayon2 = game_dir + "/FRAYON2";

  // The order is the one the figures below take them by.
  std::vector<Subject> subjects;
  subjects.push_back({"FRAYON2", {{frayon2}, {}, game_dir}, {}, {}, {}});
  subjects.push_back(
      {"SDL2 peer, one frame drawn", {{BENCH_SDL_PEER}, {}, scratch.Path()}, {}, {}, {}});
  subjects.push_back({"FRAYON2, sound device", {{frayon2}, kDiskAudio, game_dir}, {}, {}, {}});
  subjects.push_back({"FRAYON2 muted, sound device",
                      {{frayon2}, With(kDiskAudio, "VANDRELMOOR_MUTE=1"), game_dir},
                      {},
                      {},
                      {}});
  subjects.push_back({"SDL2 peer holding an audio device",
                      {{BENCH_SDL_PEER, "--audio"}, kDiskAudio, scratch.Path()},
                      {},
                      {},
                      {}});
  const std::string dosbox = FindProgram("dosbox");
  if (!dosbox.empty()) {
    const std::string config = scratch.Path() + "/dosbox.conf";
    std::ofstream(config) << kDosboxConfig;
    // HOME in the scratch folder: DOSBox keeps its own settings file there.
    subjects.push_back({"DOSBox at its prompt",
                        {{dosbox, "-conf", config}, {"HOME=" + scratch.Path()}, scratch.Path()},
                        {},
                        {},
                        {}});
  }

  for (int round = 1; round <= rounds; ++round) {
    std::vector<pid_t> pids;
    for (Subject& subject : subjects) pids.push_back(Start(subject.spec));
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    std::vector<Usage> before;
    std::vector<long> ticks_before;
    for (pid_t pid : pids) {
      before.push_back(ReadUsage(pid));
      ticks_before.push_back(Ticks(pid));
    }
    const std::int64_t start_us = MonotonicUs();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    std::vector<Usage> after;
    std::vector<long> ticks_after;
    for (pid_t pid : pids) {
      after.push_back(ReadUsage(pid));
      ticks_after.push_back(Ticks(pid));
    }
    const double seconds = static_cast<double>(MonotonicUs() - start_us) / 1e6;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
      Stop(pids[i]);
      if (!before[i].alive || !after[i].alive) {
        Note("round %d: %s was not running", round, subjects[i].name.c_str());
        continue;
      }
      const double percent =
          100.0 * static_cast<double>(after[i].cpu_ns - before[i].cpu_ns) / 1e9 / seconds;
      const double mb = static_cast<double>(after[i].rss_kb) / 1024.0;
      const long ticks = ticks_after[i] - ticks_before[i];
      subjects[i].cpu_percent.push_back(percent);
      subjects[i].ticks.push_back(static_cast<double>(ticks));
      subjects[i].rss_mb.push_back(mb);
      Note("round %d: %-34s cpu %7.4f %% of a core, %3ld ticks in %d s, rss %6.1f MB", round,
           subjects[i].name.c_str(), percent, ticks, kMeasureSeconds, mb);
    }
  }

  const auto measured = [&subjects](std::size_t i) {
    return i < subjects.size() && !subjects[i].cpu_percent.empty();
  };
  const auto cpu = [&subjects](std::size_t i) { return Median(subjects[i].cpu_percent); };
  const auto rss = [&subjects](std::size_t i) { return Median(subjects[i].rss_mb); };
  const std::string idle = "idle CPU over " + std::to_string(kMeasureSeconds) + " s, ";
  int missing = 0;
  // Each figure of a pair of subjects, or the reason it could not be had.
  const auto pair = [&](const std::string& name, std::size_t ours, std::size_t peer,
                        const auto& value, const std::string& unit) {
    if (!measured(ours) || !measured(peer)) {
      Unmeasured(name, (measured(ours) ? subjects[peer].name : subjects[ours].name) +
                           " did not stay running");
      ++missing;
      return;
    }
    Figure(name, value(ours), unit, subjects[peer].name, value(peer));
  };
  pair(idle + "FRAYON2 waiting in its fight, no sound device", 0, 1, cpu, "% of a core");
  if (!dosbox.empty()) {
    pair(idle + "FRAYON2 waiting in its fight, no sound device", 0, 5, cpu, "% of a core");
  } else {
    Unmeasured("idle CPU against DOSBox", "dosbox is not installed");
  }
  pair(idle + "FRAYON2 waiting in its fight, sound device", 2, 4, cpu, "% of a core");
  // The goal's own terms: with sound on, no more than the same program muted.
  pair(
      "CPU ticks in " + std::to_string(kMeasureSeconds) +
          " s, FRAYON2 waiting in its fight, sound device",
      2, 3, [&subjects](std::size_t i) { return Median(subjects[i].ticks); }, "ticks");
  pair("resident memory, FRAYON2 in its fight, no sound device", 0, 1, rss, "MB");
  if (!dosbox.empty()) {
    pair("resident memory, FRAYON2 in its fight, no sound device", 0, 5, rss, "MB");
  }
  pair("resident memory, FRAYON2 in its fight, sound device", 2, 4, rss, "MB");
  return missing == 0 ? 0 : 1;
}
