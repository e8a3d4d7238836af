// SPDX-License-Identifier: GPL-2.0-or-later
// What session recordings cost, measured side by side with the same run unrecorded:
//
// - a whole headless game (the committed five-stage win, played again from its keys)
//   with VANDRELMOOR_RECORD and without, interleaved, the CPU time (user + system, from
//   wait4 of the one process each hand-over replaces); the least of the rounds;
// - the instructions a whole defeat executes, recorded and not (callgrind, when valgrind
//   is installed): exact, where the CPU times of a loaded machine vary by a tenth;
// - the size of that game's recording, against the size of its trace;
// - the time its replay takes headless, against the same game played from its key script;
//   medians of the rounds;
// - the CPU of FRAYON2 waiting for its first round's key in a window on Xvfb, recording
//   and not, both at once, over 10 s after 3 s of settling; median of the rounds.
//
//   bench_replay [ROUNDS]      (default 21 rounds of the game, at most 3 of the window)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_support.h"
#include "tests/sdl/xvfb.h"

namespace {

namespace fs = std::filesystem;
using vandrelmoor::bench::CpuNs;
using vandrelmoor::bench::Figure;
using vandrelmoor::bench::Median;

constexpr int kSettleSeconds = 3;
constexpr int kMeasureSeconds = 10;

struct Run {
  double cpu_ms = 0;
  double wall_ms = 0;
  int status = -1;
};

double Least(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The instructions a run executes, counted by callgrind: the same on every run, however
// loaded the machine (0 without valgrind).
double Instructions(const std::vector<std::string>& env, const fs::path& out) {
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    if (chdir(VANDRELMOOR_GAME_DIR) != 0) _exit(126);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 2);
    const std::string file = "--callgrind-out-file=" + out.string();
    execlp("valgrind", "valgrind", "--tool=callgrind", file.c_str(), "./VANDREL",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  waitpid(pid, nullptr, 0);
  std::ifstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("summary: ")) return std::stod(line.substr(9));
  }
  return 0;
}

pid_t Start(const std::string& program, const std::vector<std::string>& env) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* name : {"VANDRELMOOR_HEADLESS", "VANDRELMOOR_INPUT", "VANDRELMOOR_TRACE",
                             "VANDRELMOOR_SHOTS", "VANDRELMOOR_RECORD", "VANDRELMOOR_REPLAY",
                             "VANDRELMOOR_HANDOVER", "VANDRELMOOR_CLOCK"}) {
      unsetenv(name);
    }
    for (const std::string& entry : env) putenv(const_cast<char*>(entry.c_str()));
    if (chdir(VANDRELMOOR_GAME_DIR) != 0) _exit(126);
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, 2);
    const std::string path = std::string(VANDRELMOOR_GAME_DIR) + "/" + program;
    execl(path.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

Run RunToEnd(const std::vector<std::string>& env) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = Start("VANDREL", env);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wall_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  run.cpu_ms = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The win's key script: every key of its trace, each at the idle point it answered.
std::string KeysOfTrace(const fs::path& trace) {
  std::ifstream in(trace);
  std::string script;
  for (std::string line; std::getline(in, line);) {
    const std::string ev = "\"ev\":\"key\",\"key\":\"";
    const std::size_t at = line.find(ev);
    if (at == std::string::npos) continue;
    // The name as JSON gives it: `"` and `\` come escaped.
    std::string name;
    for (std::size_t i = at + ev.size(); i + 2 < line.size(); ++i) {  // up to `"}`
      if (line[i] == '\\') ++i;
      name += line[i];
    }
    script += "key ";
    script += name;
    script += '\n';
  }
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const fs::path work = fs::temp_directory_path() / ("vm-bench-replay-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path games = fs::path(VANDRELMOOR_SOURCE_DIR) / "tests" / "session" / "games";
  const fs::path keys = work / "win.keys";
  std::ofstream(keys) << KeysOfTrace(games / "win.trace");
  const fs::path recording = work / "win.rec";

  const std::vector<std::string> plain = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                          "VANDRELMOOR_INPUT=" + keys.string()};
  std::vector<std::string> recorded = plain;
  recorded.push_back("VANDRELMOOR_RECORD=" + recording.string());
  const std::vector<std::string> replayed = {"VANDRELMOOR_HEADLESS=1",
                                             "VANDRELMOOR_REPLAY=" + recording.string()};

  std::vector<double> plain_cpu, recorded_cpu, replay_wall, plain_wall;
  RunToEnd(plain);  // warm the file cache
  for (int round = 0; round < rounds; ++round) {
    // Interleaved, the order turned each round, so that a slow moment of the machine
    // falls on both alike.
    const bool recorded_first = round % 2 == 1;
    Run a = RunToEnd(recorded_first ? recorded : plain);
    Run b = RunToEnd(recorded_first ? plain : recorded);
    if (recorded_first) std::swap(a, b);
    const Run r = RunToEnd(replayed);
    if (a.status != 0 || b.status != 0 || r.status != 0) {
      std::fprintf(stderr, "a game did not end with status 0 (%d, %d, %d)\n", a.status, b.status,
                   r.status);
      return 1;
    }
    plain_cpu.push_back(a.cpu_ms);
    plain_wall.push_back(a.wall_ms);
    recorded_cpu.push_back(b.cpu_ms);
    replay_wall.push_back(r.wall_ms);
  }
  // The least of the rounds: on a shared machine the others' load only ever adds to a CPU
  // time (caches, a shared core), and it varies by a tenth from run to run, far more than
  // the difference looked for.
  Figure("whole headless game recorded, CPU", Least(recorded_cpu), "ms", "not recorded",
         Least(plain_cpu), "ms");
  // A defeat is a whole game in one program (callgrind's count ends at an exec).
  const fs::path defeat_keys = work / "defeat.keys";
  std::ofstream(defeat_keys) << KeysOfTrace(games / "defeat.trace");
  const std::vector<std::string> defeat = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                           "VANDRELMOOR_INPUT=" + defeat_keys.string()};
  std::vector<std::string> defeat_recorded = defeat;
  defeat_recorded.push_back("VANDRELMOOR_RECORD=" + (work / "defeat.rec").string());
  const double plain_instructions = Instructions(defeat, work / "plain.callgrind");
  const double recorded_instructions = Instructions(defeat_recorded, work / "recorded.callgrind");
  if (plain_instructions > 0 && recorded_instructions > 0) {
    Figure("defeat game recorded, instructions", recorded_instructions / 1e6, "M", "not recorded",
           plain_instructions / 1e6, "M");
  }
  Figure("whole game's recording", static_cast<double>(fs::file_size(recording)) / 1024.0, "KB",
         "its trace", static_cast<double>(fs::file_size(games / "win.trace")) / 1024.0, "KB");
  Figure("whole game replayed headless", Median(replay_wall), "ms", "played from its key script",
         Median(plain_wall), "ms");

  setenv("SDL_VIDEODRIVER", "x11", 1);
  vandrelmoor::testing::Xvfb xvfb;
  if (!xvfb.Ready()) {
    std::fprintf(stderr, "%s\n", xvfb.Reason().c_str());
    fs::remove_all(work);
    return 1;
  }
  const std::vector<std::string> window = {"SDL_VIDEODRIVER=x11", "DISPLAY=" + xvfb.Display(),
                                           "XDG_STATE_HOME=" + (work / "state").string()};
  std::vector<std::string> window_recorded = window;
  window_recorded.push_back("VANDRELMOOR_RECORD=" + (work / "window.rec").string());
  std::vector<double> idle_plain, idle_recorded;
  const int window_rounds = std::max(1, std::min(3, rounds / 3));
  for (int round = 0; round < window_rounds; ++round) {
    const pid_t a = Start("FRAYON2", window);
    const pid_t b = Start("FRAYON2", window_recorded);
    std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
    const std::int64_t a0 = CpuNs(a);
    const std::int64_t b0 = CpuNs(b);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    const std::int64_t a1 = CpuNs(a);
    const std::int64_t b1 = CpuNs(b);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const pid_t pid : {a, b}) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    idle_plain.push_back(100.0 * static_cast<double>(a1 - a0) / 1e9 / seconds);
    idle_recorded.push_back(100.0 * static_cast<double>(b1 - b0) / 1e9 / seconds);
  }
  Figure("idle CPU, FRAYON2 waiting in a window, recorded", Median(idle_recorded), "% of a core",
         "not recorded", Median(idle_plain), "% of a core");
  fs::remove_all(work);
  return 0;
}
