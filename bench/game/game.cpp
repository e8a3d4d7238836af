// A whole game on the headless host: VANDREL from its title through five won fights and
// four hand-overs to the end of FRAYON5, every pause cut short by a key. The key script is
// a named pipe that this program writes while it reads the trace, answering each wait: "1"
// on the title, Shift on the pictures and refusals, and in the fights a move chosen from
// the status numbers the arena printed. The figure is the CPU time of the stage programs
// (user + system, from wait4 of the one process that each hand-over replaces), against
// the same game with no trace and no shots: the keys that answered the driven game, as a
// key script in a plain file, so that what the automation costs shows. Virtual time
// makes both the same game; a check before the rounds holds the scripted game's trace to
// the driven one's, byte for byte. The rounds take the two in turn. A second line holds
// the driven game against its length on its own timeline, what it lasts in a window.
//
//   bench_game [ROUNDS [GAME_DIR]]     (GAME_DIR: another build's stage programs, for A/B)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/game_player.h"

namespace {

using namespace vandrelmoor::bench;

constexpr int kDefaultRounds = 5;
constexpr std::int64_t kGiveUpUs = 300'000'000;

struct GameResult {
  bool won = false;
  double cpu_seconds = 0.0;
  double game_seconds = 0.0;
  int moves = 0;
  std::string why;
  std::string keys;   // the driven game's answers, as a key script
  std::string trace;  // the trace file's bytes, when the game wrote one
};

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The game answered line by line through the key pipe, with its trace.
GameResult PlayDriven(const std::string& scratch, const std::string& game_dir) {
  GameResult result;
  const std::string keys = scratch + "/keys";
  const std::string trace = scratch + "/trace.jsonl";
  std::remove(keys.c_str());
  std::remove(trace.c_str());
  if (mkfifo(keys.c_str(), 0600) != 0) {
    result.why = "cannot make the key pipe";
    return result;
  }
  const pid_t pid = Start({{game_dir + "/VANDREL"},
                           {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                            "VANDRELMOOR_INPUT=" + keys, "VANDRELMOOR_TRACE=" + trace},
                           game_dir});
  // The game's end of the pipe opens once it runs (a program that failed to start never
  // opens it); then writes may block, and the game's reads block until we write.
  int pipe_fd = -1;
  for (const std::int64_t give_up = MonotonicUs() + kGiveUpUs;
       pipe_fd < 0 && MonotonicUs() < give_up;) {
    pipe_fd = open(keys.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (pipe_fd >= 0) break;
    int ignored = 0;
    if (errno != ENXIO || waitpid(pid, &ignored, WNOHANG) == pid) {
      result.why = "the game did not open its key script";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (pipe_fd >= 0) fcntl(pipe_fd, F_SETFL, fcntl(pipe_fd, F_GETFL) & ~O_NONBLOCK);
  GamePlayer player;
  std::string pending;
  std::FILE* trace_file = nullptr;
  const std::int64_t give_up = MonotonicUs() + kGiveUpUs;
  bool exited = false;
  int status = 0;
  rusage usage{};
  while (!exited && MonotonicUs() < give_up) {
    if (trace_file == nullptr) trace_file = std::fopen(trace.c_str(), "r");
    bool progressed = false;
    if (trace_file != nullptr) {
      char buffer[4096];
      while (std::fgets(buffer, sizeof buffer, trace_file) != nullptr) {
        pending += buffer;
        if (pending.empty() || pending.back() != '\n') continue;  // a line still being written
        progressed = true;
        const std::string key = player.Answer(pending);
        const std::string answer = key.empty() ? std::string() : "key " + key + "\n";
        pending.clear();
        result.keys += answer;
        if (!answer.empty() && pipe_fd >= 0 &&
            write(pipe_fd, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
          result.why = "cannot write the key pipe";
        }
      }
      std::clearerr(trace_file);
    }
    if (!progressed) {
      if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        exited = true;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  if (!exited) {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    result.why = "the game did not end in time";
  }
  // What the game wrote after the last look.
  if (trace_file != nullptr) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, trace_file) != nullptr) {
      pending += buffer;
      if (!pending.empty() && pending.back() == '\n') {
        player.Answer(pending);
        pending.clear();
      }
    }
    std::fclose(trace_file);
  }
  if (pipe_fd >= 0) close(pipe_fd);
  result.cpu_seconds = CpuSeconds(usage);
  result.trace = ReadWhole(trace);
  result.game_seconds = static_cast<double>(player.LastTimeMs()) / 1000.0;
  result.moves = player.Moves();
  result.won = player.Won() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!result.won && result.why.empty()) {
    result.why = "the game ended in " + player.Program() + " with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return result;
}

// The same game from `keys` in a plain file, with or without its trace; no shots.
GameResult PlayScripted(const std::string& scratch, const std::string& game_dir,
                        const std::string& keys, bool with_trace) {
  GameResult result;
  const std::string keys_file = scratch + "/keys.txt";
  const std::string trace = scratch + "/scripted.jsonl";
  std::remove(trace.c_str());
  std::ofstream(keys_file, std::ios::binary) << keys;
  std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                  "VANDRELMOOR_INPUT=" + keys_file};
  if (with_trace) env.push_back("VANDRELMOOR_TRACE=" + trace);
  const pid_t pid = Start({{game_dir + "/VANDREL"}, env, game_dir});
  const std::int64_t give_up = MonotonicUs() + kGiveUpUs;
  int status = 0;
  rusage usage{};
  bool exited = false;
  while (!(exited = wait4(pid, &status, WNOHANG, &usage) == pid) && MonotonicUs() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    result.why = "the scripted game did not end in time";
    return result;
  }
  result.cpu_seconds = CpuSeconds(usage);
  result.won = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!result.won) {
    result.why = "the scripted game ended with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  if (with_trace) result.trace = ReadWhole(trace);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  // Absolute: the stage programs run in their own folder.
  const std::string game_dir =
      std::filesystem::absolute(argc > 2 ? argv[2] : VANDRELMOOR_GAME_DIR).string();
  const std::string name = "whole headless game with its trace, title to ending";
  ScratchDir scratch("vm-bench-game");

  // The keys of the driven game, and the proof that a script file of them plays it again.
  const GameResult first = PlayDriven(scratch.Path(), game_dir);
  if (!first.won) {
    Unmeasured(name, first.why);
    return 1;
  }
  const GameResult again = PlayScripted(scratch.Path(), game_dir, first.keys, true);
  if (!again.won || again.trace != first.trace) {
    Unmeasured(name, again.won ? "the scripted game's trace is not the driven game's" : again.why);
    return 1;
  }

  std::vector<double> driven;
  std::vector<double> bare;
  std::vector<double> scripted;
  std::vector<double> game;
  for (int round = 1; round <= rounds; ++round) {
    // In turn, so that a busy moment of the machine falls on either as often.
    GameResult with;
    GameResult without;
    if (round % 2 == 1) {
      with = PlayDriven(scratch.Path(), game_dir);
      without = PlayScripted(scratch.Path(), game_dir, first.keys, false);
    } else {
      without = PlayScripted(scratch.Path(), game_dir, first.keys, false);
      with = PlayDriven(scratch.Path(), game_dir);
    }
    const GameResult traced = PlayScripted(scratch.Path(), game_dir, first.keys, true);
    for (const GameResult* result : std::array<const GameResult*, 3>{&with, &without, &traced}) {
      if (!result->won) {
        Unmeasured(name, result->why);
        return 1;
      }
    }
    driven.push_back(with.cpu_seconds);
    bare.push_back(without.cpu_seconds);
    scripted.push_back(traced.cpu_seconds);
    game.push_back(with.game_seconds);
    Note(
        "round %d: %.3f CPU s driven with its trace, %.3f from a script file with its trace, "
        "%.3f without trace; %.1f s of game time, %d moves",
        round, with.cpu_seconds, traced.cpu_seconds, without.cpu_seconds, with.game_seconds,
        with.moves);
  }
  Note("from a script file with its trace (no pipe): %.4f CPU s", Median(scripted));
  Figure(name, Median(driven), "CPU s", "the same game without trace or shots", Median(bare));
  Figure("whole headless game with its trace, against its game time", Median(driven), "CPU s",
         "its game time", Median(game), "s");
  return 0;
}
