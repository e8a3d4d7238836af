// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up and the hand-over on the SDL host in real windows (private Xvfbs), each figure
// the median of several runs taken in turns, with no sound device (the machine's own) and
// with one (SDL's disk driver into /dev/null, which plays in real time):
//  - from just before exec of FRAYON2 to the moment its first arena frame is shown as its
//    first round waits for a key (the SDL host notes it in VANDRELMOOR_FRAME_LOG);
//  - the game's own hand-over after a won stage: FRAYON2 played to its win by keys sent
//    through the X server to its window (a move chosen from the status numbers its trace
//    shows, Shift at the other waits, as a player cutting the pictures short), from the
//    moment the trace's `run` line was written until FRAYON3's first frame is shown;
//  - the peer of all: the SDL2 peer (one 640 x 480 frame drawn and presented, with
//    --audio also holding an audio device) from exec to its frame on the screen, started
//    as the game starts SDL, with XCOMPOSEFILE=/dev/null (the game takes no text, so the
//    X input method needs no compose table; reading the locale's table is most of an SDL
//    start), and, for comparison, started as SDL starts by default.
// The two set-ups of a won stage are played at the same time, each on its own Xvfb.
//
//   bench_startup [RUNS [WON_RUNS [GAME_DIR]]]    GAME_DIR: another build's, for A/B
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/won_stage.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor::bench;

constexpr int kDefaultRuns = 7;
constexpr int kDefaultWonRuns = 3;
constexpr std::int64_t kGiveUpUs = 10'000'000;

const std::vector<std::string> kDiskAudio = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null"};

// Waits until the log holds a line of `kind` (any kind when empty) written after
// `after_us`; its time, or nothing when the program did not get there in time.
std::optional<std::int64_t> WaitForFrame(const std::string& log, const std::string& kind,
                                         std::int64_t after_us, pid_t pid) {
  const std::int64_t give_up = MonotonicUs() + kGiveUpUs;
  while (MonotonicUs() < give_up) {
    std::ifstream file(log);
    std::int64_t us = 0;
    std::string what;
    while (file >> us >> what) {
      if (us >= after_us && (kind.empty() || what == kind)) return us;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

struct Series {
  std::string label;
  std::vector<double> ms;
};

void Add(Series& series, std::optional<double> ms, int run) {
  if (ms) {
    series.ms.push_back(*ms);
    Note("run %d: %-62s %.1f ms", run, series.label.c_str(), *ms);
  } else {
    Note("run %d: %-62s no frame seen", run, series.label.c_str());
  }
}

// One start: exec of `argv` to its first frame of `kind`; milliseconds or nothing.
std::optional<double> ExecToFrame(const std::string& scratch, const std::vector<std::string>& argv,
                                  const std::vector<std::string>& env, const std::string& cwd,
                                  const std::string& kind) {
  const std::string log = scratch + "/frames.log";
  std::remove(log.c_str());
  std::vector<std::string> all = env;
  all.push_back("VANDRELMOOR_FRAME_LOG=" + log);
  const std::int64_t exec_us = MonotonicUs();
  const pid_t pid = Start({argv, all, cwd});
  const std::optional<std::int64_t> shown = WaitForFrame(log, kind, exec_us, pid);
  Stop(pid);
  if (!shown) return std::nullopt;
  return static_cast<double>(*shown - exec_us) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
  const int won_runs = argc > 2 ? std::max(0, std::atoi(argv[2])) : kDefaultWonRuns;
  const std::string game_dir = argc > 3 ? argv[3] : VANDRELMOOR_GAME_DIR;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("SDL_AUDIODRIVER");
  vandrelmoor::testing::Xvfb xvfb;
  vandrelmoor::testing::Xvfb xvfb_sound;
  if (!xvfb.Ready() || !xvfb_sound.Ready()) {
    Unmeasured("start-up", xvfb.Ready() ? xvfb_sound.Reason() : xvfb.Reason());
    return 1;
  }
  ScratchDir scratch("vm-bench-startup");
  const std::string frayon2 = game_dir + "/FRAYON2";
  Series game{"FRAYON2, exec to first arena frame, no sound device", {}};
  Series game_sound{"FRAYON2, exec to first arena frame, sound device", {}};
  Series peer{"SDL2 peer with the game's XCOMPOSEFILE=/dev/null, exec to its one frame", {}};
  Series peer_sound{
      "SDL2 peer holding an audio device with the game's XCOMPOSEFILE=/dev/null, exec to its "
      "one frame",
      {}};
  Series peer_default{"SDL2 peer as SDL starts by default, exec to its one frame", {}};
  Series peer_sound_default{
      "SDL2 peer holding an audio device as SDL starts by default, exec to its one frame", {}};
  const std::vector<std::string> no_compose = {"XCOMPOSEFILE=/dev/null"};
  std::vector<std::string> no_compose_sound = kDiskAudio;
  no_compose_sound.push_back("XCOMPOSEFILE=/dev/null");
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  unsetenv("XCOMPOSEFILE");
  for (int run = 1; run <= runs; ++run) {
    Add(game, ExecToFrame(scratch.Path(), {frayon2}, {}, game_dir, "arena"), run);
    Add(peer, ExecToFrame(scratch.Path(), {BENCH_SDL_PEER}, no_compose, scratch.Path(), "frame"),
        run);
    Add(peer_default, ExecToFrame(scratch.Path(), {BENCH_SDL_PEER}, {}, scratch.Path(), "frame"),
        run);
    Add(game_sound, ExecToFrame(scratch.Path(), {frayon2}, kDiskAudio, game_dir, "arena"), run);
    Add(peer_sound,
        ExecToFrame(scratch.Path(), {BENCH_SDL_PEER, "--audio"}, no_compose_sound, scratch.Path(),
                    "frame"),
        run);
    Add(peer_sound_default,
        ExecToFrame(scratch.Path(), {BENCH_SDL_PEER, "--audio"}, kDiskAudio, scratch.Path(),
                    "frame"),
        run);
  }

  Series handover{
      "hand-over after a won stage, no sound device, FRAYON2's run line to "
      "FRAYON3's first frame",
      {}};
  Series handover_sound{
      "hand-over after a won stage, sound device, FRAYON2's run line to "
      "FRAYON3's first frame",
      {}};
  for (int run = 1; run <= won_runs; ++run) {
    WonStage quiet(handover.label, {}, xvfb.Display(), scratch.Path(), game_dir);
    WonStage sounding(handover_sound.label, kDiskAudio, xvfb_sound.Display(), scratch.Path(),
                      game_dir);
    while (!quiet.Done() || !sounding.Done()) {
      quiet.Step();
      sounding.Step();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const WonStage* stage : {&quiet, &sounding}) {
      Series& series = stage == &quiet ? handover : handover_sound;
      if (!stage->Result())
        Note("run %d: %s: %s", run, stage->Label().c_str(), stage->Why().c_str());
      Add(series, stage->Result(), run);
    }
  }

  int missing = 0;
  const auto figure = [&missing](const Series& ours, const Series& theirs) {
    if (ours.ms.empty() || theirs.ms.empty()) {
      Unmeasured("start-up, " + ours.label,
                 (ours.ms.empty() ? ours.label : theirs.label) + ": no frame seen");
      ++missing;
      return;
    }
    Figure("start-up, " + ours.label, Median(ours.ms), "ms", theirs.label, Median(theirs.ms));
  };
  figure(game, peer);
  figure(game_sound, peer_sound);
  // The peer both ways: what the compose table costs any SDL program.
  figure(Series{"SDL2 peer with XCOMPOSEFILE=/dev/null, exec to its one frame", peer.ms},
         peer_default);
  figure(Series{"SDL2 peer holding an audio device with XCOMPOSEFILE=/dev/null, exec to its one "
                "frame",
                peer_sound.ms},
         peer_sound_default);
  if (won_runs > 0) {
    figure(handover, peer);
    figure(handover_sound, peer_sound);
  }
  return missing == 0 ? 0 : 1;
}
