// CPU use and resident memory at rest, side by side: FRAYON2 waiting for the key of its
// first round in a real window, the minimal SDL2 program, and DOSBox at its prompt. The
// three run at the same time on one private Xvfb, so each round measures them in the same
// 10 s of the machine's life; the figures are the medians of the rounds.
//
//   bench_footprint [ROUNDS]
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor::bench;

constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 10;
constexpr int kDefaultRounds = 3;

// DOSBox's own defaults (cycles=auto, 16 MB, the SVGA card), with nothing mounted and no
// autoexec, so it sits at its Z:\> prompt. No sound and no MIDI: the machine has no device
// for them, as the stage program has none here either.
constexpr const char* kDosboxConfig =
    "[sdl]\nfullscreen=false\noutput=surface\n"
    "[mixer]\nnosound=true\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[autoexec]\n";

struct Subject {
  std::string name;
  ChildSpec spec;
  std::vector<double> cpu_percent;
  std::vector<double> rss_mb;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    Unmeasured("idle CPU, FRAYON2 waiting in its fight", xvfb.Reason());
    Unmeasured("resident memory, FRAYON2 in its fight", xvfb.Reason());
    return 1;
  }
  ScratchDir scratch("vm-bench-footprint");
  const std::string game_dir = VANDRELMOOR_GAME_DIR;

  std::vector<Subject> subjects;
  subjects.push_back({"FRAYON2", {{game_dir + "/FRAYON2"}, {}, game_dir}, {}, {}});
  // The same without SDL's audio subsystem, to tell the game's own share from SDL's.
  subjects.push_back(
      {"FRAYON2 muted", {{game_dir + "/FRAYON2"}, {"VANDRELMOOR_MUTE=1"}, game_dir}, {}, {}});
  subjects.push_back({"minimal SDL2 program", {{BENCH_SDL_PEER}, {}, scratch.Path()}, {}, {}});
  const std::string dosbox = FindProgram("dosbox");
  if (!dosbox.empty()) {
    const std::string config = scratch.Path() + "/dosbox.conf";
    std::ofstream(config) << kDosboxConfig;
    // HOME in the scratch folder: DOSBox keeps its own settings file there.
    subjects.push_back({"DOSBox at its prompt",
                        {{dosbox, "-conf", config}, {"HOME=" + scratch.Path()}, scratch.Path()},
                        {},
                        {}});
  }

  for (int round = 1; round <= rounds; ++round) {
    std::vector<pid_t> pids;
    for (Subject& subject : subjects) pids.push_back(Start(subject.spec));
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    std::vector<Usage> before;
    for (pid_t pid : pids) before.push_back(ReadUsage(pid));
    const std::int64_t start_us = MonotonicUs();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    std::vector<Usage> after;
    for (pid_t pid : pids) after.push_back(ReadUsage(pid));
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
      subjects[i].cpu_percent.push_back(percent);
      subjects[i].rss_mb.push_back(mb);
      Note("round %d: %-22s cpu %7.4f %% of a core, rss %6.1f MB", round, subjects[i].name.c_str(),
           percent, mb);
    }
  }

  const Subject& game = subjects[0];
  const Subject& muted = subjects[1];
  const Subject& minimal = subjects[2];
  if (game.cpu_percent.empty()) {
    Unmeasured("idle CPU, FRAYON2 waiting in its fight", "FRAYON2 did not stay running");
    Unmeasured("resident memory, FRAYON2 in its fight", "FRAYON2 did not stay running");
    return 1;
  }
  for (std::size_t i = 2; i < subjects.size(); ++i) {
    const Subject& peer = subjects[i];
    if (peer.cpu_percent.empty()) {
      Unmeasured("idle CPU against " + peer.name, peer.name + " did not stay running");
      continue;
    }
    Figure("idle CPU, FRAYON2 waiting in its fight", Median(game.cpu_percent), "% of a core",
           peer.name, Median(peer.cpu_percent));
  }
  if (dosbox.empty()) Unmeasured("idle CPU against DOSBox", "dosbox is not installed");
  if (!muted.cpu_percent.empty() && !minimal.cpu_percent.empty()) {
    Figure("idle CPU, FRAYON2 muted (VANDRELMOOR_MUTE=1)", Median(muted.cpu_percent), "% of a core",
           minimal.name, Median(minimal.cpu_percent));
  }
  for (std::size_t i = 2; i < subjects.size(); ++i) {
    const Subject& peer = subjects[i];
    if (peer.rss_mb.empty()) continue;
    Figure("resident memory, FRAYON2 in its fight", Median(game.rss_mb), "MB", peer.name,
           Median(peer.rss_mb));
  }
  if (dosbox.empty()) Unmeasured("resident memory against DOSBox", "dosbox is not installed");
  return 0;
}
