// Start-up on the SDL host in a real window (a private Xvfb), each figure the median of
// several runs taken in turns:
//  - from just before exec of FRAYON2 to the moment its first arena frame is shown as its
//    first round waits for a key (the SDL host notes it in VANDRELMOOR_FRAME_LOG);
//  - from a RunProgram("FRAYON2.EXE") on the SDL host to FRAYON2's first arena frame;
//  - the same hand-over with VANDRELMOOR_MUTE=1, which leaves SDL's audio subsystem out;
//  - the peer of all: the minimal SDL2 program from exec to its first frame.
//
//   bench_startup [RUNS]
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/bench_support.h"
#include "tests/sdl/xvfb.h"

namespace {

using namespace vandrelmoor::bench;

constexpr int kDefaultRuns = 7;
constexpr std::int64_t kGiveUpUs = 10'000'000;

// Waits until the log holds a line of `kind` (after a line of `after`, when given); its
// time, or nothing when the program did not get there in time.
std::optional<std::int64_t> WaitForLine(const std::string& log, const std::string& kind,
                                        const std::string& after, pid_t pid) {
  const std::int64_t give_up = MonotonicUs() + kGiveUpUs;
  while (MonotonicUs() < give_up) {
    std::ifstream file(log);
    bool armed = after.empty();
    std::int64_t us = 0;
    std::string what;
    while (file >> us >> what) {
      if (what == after) armed = true;
      if (armed && what == kind) return us;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::nullopt;
}

struct Series {
  std::string label;
  std::vector<double> ms;
};

// One run: starts the program, waits for its frame, stops it; milliseconds or nothing.
std::optional<double> Measure(const std::string& scratch, const std::vector<std::string>& argv,
                              const std::string& cwd, const std::string& kind,
                              const std::string& from_line, const std::string& extra_env) {
  const std::string log = scratch + "/frames.log";
  std::remove(log.c_str());
  const std::int64_t exec_us = MonotonicUs();
  std::vector<std::string> env = {"VANDRELMOOR_FRAME_LOG=" + log};
  if (!extra_env.empty()) env.push_back(extra_env);
  const pid_t pid = Start({argv, env, cwd});
  const std::optional<std::int64_t> shown = WaitForLine(log, kind, from_line, pid);
  std::optional<std::int64_t> from = exec_us;
  if (!from_line.empty()) from = WaitForLine(log, from_line, "", pid);
  Stop(pid);
  if (!shown || !from) return std::nullopt;
  return static_cast<double>(*shown - *from) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
  setenv("SDL_VIDEODRIVER", "x11", 1);
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    Unmeasured("start-up", xvfb.Reason());
    return 1;
  }
  ScratchDir scratch("vm-bench-startup");
  const std::string game_dir = VANDRELMOOR_GAME_DIR;
  Series game{"FRAYON2, exec to first arena frame", {}};
  Series handover{"hand-over, RunProgram to FRAYON2's first arena frame", {}};
  // The hand-over again without SDL's audio subsystem, whose shutdown is part of it.
  Series muted{"hand-over muted (VANDRELMOOR_MUTE=1), RunProgram to first arena frame", {}};
  Series peer{"minimal SDL2 program, exec to first frame", {}};
  for (int run = 1; run <= runs; ++run) {
    const struct {
      Series& series;
      std::vector<std::string> argv;
      std::string cwd;
      std::string kind;
      std::string from;
      std::string env;
    } steps[] = {
        {game, {game_dir + "/FRAYON2"}, game_dir, "arena", "", ""},
        {peer, {BENCH_SDL_PEER}, scratch.Path(), "frame", "", ""},
        {handover, {BENCH_HANDOVER_FROM}, game_dir, "arena", "run", ""},
        {muted, {BENCH_HANDOVER_FROM}, game_dir, "arena", "run", "VANDRELMOOR_MUTE=1"},
    };
    for (const auto& step : steps) {
      const std::optional<double> ms =
          Measure(scratch.Path(), step.argv, step.cwd, step.kind, step.from, step.env);
      if (ms) {
        step.series.ms.push_back(*ms);
        Note("run %d: %-55s %.1f ms", run, step.series.label.c_str(), *ms);
      } else {
        Note("run %d: %-55s no frame seen", run, step.series.label.c_str());
      }
    }
  }
  if (peer.ms.empty()) {
    Unmeasured("start-up", "the minimal SDL2 program showed no frame");
    return 1;
  }
  int missing = 0;
  for (const Series* series : {&game, &handover, &muted}) {
    if (series->ms.empty()) {
      Unmeasured("start-up, " + series->label, "no arena frame seen");
      ++missing;
      continue;
    }
    Figure("start-up, " + series->label, Median(series->ms), "ms", peer.label, Median(peer.ms));
  }
  return missing == 0 ? 0 : 1;
}
