// SPDX-License-Identifier: GPL-2.0-or-later
// A whole game on the headless host, for the benchmarks that need its cost: VANDREL to
// the end of FRAYON5, either played by the GamePlayer through a key pipe while it reads the
// trace, or from a key script in a plain file. Its CPU time is the stage programs' (user +
// system, from wait4 of the one process that each hand-over replaces).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/support/game_player.h"

namespace vandrelmoor::bench {

inline double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The trace's complete lines as they come.
class TraceReader {
 public:
  explicit TraceReader(std::string path) : path_(std::move(path)) {}
  ~TraceReader() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;

  // Calls `take` with each line written since the last call; false when there was none.
  bool Read(const std::function<void(const std::string&)>& take) {
    if (file_ == nullptr) file_ = std::fopen(path_.c_str(), "r");
    if (file_ == nullptr) return false;
    bool any = false;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file_) != nullptr) {
      pending_ += buffer;
      if (pending_.back() != '\n') continue;  // a line still being written
      any = true;
      take(pending_);
      pending_.clear();
    }
    std::clearerr(file_);
    return any;
  }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string pending_;
};

struct HeadlessGame {
  bool won = false;
  double cpu_seconds = 0.0;
  double game_seconds = 0.0;  // its length on its own timeline
  int moves = 0;
  std::string why;
  std::string keys;  // the player's answers, as a key script
};

// The game answered line by line through the key pipe `keys`, with its trace in `trace`.
inline HeadlessGame PlayHeadlessDriven(const std::string& game_dir, const std::string& keys,
                                       const std::string& trace, std::int64_t give_up_us) {
  HeadlessGame result;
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
  const std::int64_t give_up = MonotonicUs() + give_up_us;
  // The game's end of the pipe opens once it runs (a program that failed to start never
  // opens it); then writes may block, and the game's reads block until we write.
  int pipe_fd = -1;
  while (pipe_fd < 0 && MonotonicUs() < give_up) {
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
  TraceReader reader(trace);
  auto answer = [&](const std::string& line) {
    const std::string key = player.Answer(line);
    if (key.empty() || pipe_fd < 0) return;
    const std::string step = "key " + key + "\n";
    result.keys += step;
    if (write(pipe_fd, step.data(), step.size()) != static_cast<ssize_t>(step.size())) {
      result.why = "cannot write the key pipe";
    }
  };
  bool exited = false;
  int status = 0;
  rusage usage{};
  while (!exited && MonotonicUs() < give_up) {
    if (!reader.Read(answer)) {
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
  reader.Read([&](const std::string& line) { player.Answer(line); });  // after the last look
  if (pipe_fd >= 0) close(pipe_fd);
  result.cpu_seconds = CpuSeconds(usage);
  result.game_seconds = static_cast<double>(player.LastTimeMs()) / 1000.0;
  result.moves = player.Moves();
  result.won = player.Won() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!result.won && result.why.empty()) {
    result.why = "the game ended in " + player.Program() + " with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return result;
}

struct ScriptedGame {
  bool won = false;
  double cpu_seconds = 0.0;
  std::string why;
};

// The same game from `script` (key steps) in the plain file `keys`, with its trace in
// `trace` unless that is empty; no shots.
inline ScriptedGame PlayHeadlessScripted(const std::string& game_dir, const std::string& keys,
                                         const std::string& script, const std::string& trace,
                                         std::int64_t give_up_us) {
  ScriptedGame result;
  std::ofstream(keys, std::ios::binary) << script;
  std::vector<std::string> env = {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_CLOCK=43200",
                                  "VANDRELMOOR_INPUT=" + keys};
  if (!trace.empty()) {
    std::remove(trace.c_str());
    env.push_back("VANDRELMOOR_TRACE=" + trace);
  }
  const pid_t pid = Start({{game_dir + "/VANDREL"}, env, game_dir});
  const std::int64_t give_up = MonotonicUs() + give_up_us;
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
  return result;
}

}  // namespace vandrelmoor::bench
