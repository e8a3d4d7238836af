// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/game/game_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

// Starts a stage program as a child process with a controlled environment, follows its trace while
// it runs and returns the exit status with the parsed events. Both public Run overloads end in
// Start: one passes a finished key script file, the other a named pipe that the driver fills in
// answer to trace events. A single loop in the parent polls for exit, reads new trace lines, lets
// the driver reply and watches for a stall. Script, pipe, trace and screenshots share one work
// folder.
extern char** environ;

namespace vandrelmoor::game_test {
namespace {

namespace fs = std::filesystem;

// A run that shows no new trace line for this long has hung (a driver that does not
// answer an idle point, a host that does not wake); it is stopped so the suite goes on.
constexpr auto kStallLimit = std::chrono::seconds(120);

// Filters the inherited variables first and appends `ours` last, so the settings of this run are
// the only VANDRELMOOR_ entries the child sees.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& ours) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // Nothing of an outer run may leak in: no host variable, no hand-over record.
    if (std::strncmp(*entry, "VANDRELMOOR_", 12) == 0) continue;
    if (std::strncmp(*entry, "SDL_", 4) == 0) continue;
    env.emplace_back(*entry);
  }
  env.insert(env.end(), ours.begin(), ours.end());
  return env;
}

// An exit with 3 gives 3; death by SIGKILL gives -9, so the two kinds cannot be confused.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return -1;
}

// Splits what the trace file has gained into whole lines.
class TraceFollower {
 public:
  explicit TraceFollower(fs::path path) : path_(std::move(path)) {}
  ~TraceFollower() {
    if (fd_ >= 0) close(fd_);
  }
  TraceFollower(const TraceFollower&) = delete;
  TraceFollower& operator=(const TraceFollower&) = delete;

  // Complete new lines since the last call.
  std::vector<std::string> NewLines() {
    std::vector<std::string> lines;
    // The trace file may not exist until the child has started, so a failed open yields no lines
    // and the next call tries again.
    if (fd_ < 0) fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return lines;
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      // End of file is only the end for now: the descriptor keeps its offset, and a later call
      // picks up what was appended since.
      if (got <= 0) break;
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(pending_.substr(start, end - start));
    }
    // An unfinished last line stays for the next call: from "ab\ncd" the caller gets "ab", and
    // "cd" waits for its newline.
    pending_.erase(0, start);
    return lines;
  }

 private:
  fs::path path_;
  int fd_ = -1;
  std::string pending_;
};

// A pipe may take only part of the text, so this goes on from `done` until everything is written.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ASSERT_GT(put, 0) << "writing the key script: " << std::strerror(errno);
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

GameRun::GameRun() : folder_(GameFolder()) {
  std::string pattern = (fs::path(::testing::TempDir()) / "vandrelmoor-game-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr) << "mkdtemp: " << std::strerror(errno);
  // mkdtemp has replaced the X's in `pattern` in place, so it now holds the real folder name.
  work_ = pattern;
}

GameRun::~GameRun() {
  std::error_code ignored;
  // After a failure the folder stays, with its trace and screenshots to look at.
  if (!::testing::Test::HasFailure()) fs::remove_all(work_, ignored);
}

fs::path GameRun::GameFolder() {
  return fs::path(VANDRELMOOR_GAME_DIR);
}

fs::path GameRun::CopyOfGameFolder(std::initializer_list<std::string_view> removed) {
  const fs::path copy = work_ / "game";
  fs::copy(GameFolder(), copy, fs::copy_options::recursive);
  for (const std::string_view name : removed) {
    EXPECT_TRUE(fs::remove(copy / name)) << "the game folder has no " << name;
  }
  return copy;
}

fs::path GameRun::Shot(std::string_view name) const {
  return work_ / "shots" / (std::string(name) + ".png");
}

RunResult GameRun::Run(std::string_view program, std::string_view script) {
  const fs::path script_path = work_ / "keys.txt";
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // child starts.
  std::ofstream(script_path) << script;
  return Start(program, script_path.string(), nullptr, -1);
}

RunResult GameRun::Run(std::string_view program, Driver& driver) {
  const fs::path fifo = work_ / "keys.fifo";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0) << "mkfifo: " << std::strerror(errno);
  // Read and write: opening does not wait for the program, and the pipe stays whole
  // while the program replaces itself.
  const int fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  EXPECT_GE(fd, 0) << "open " << fifo << ": " << std::strerror(errno);
  return Start(program, fifo.string(), &driver, fd);
}

RunResult GameRun::Start(std::string_view program, const std::string& input_path, Driver* driver,
                         int input_fd) {
  RunResult result;
  const fs::path trace_path = work_ / "trace.jsonl";
  // A trace left by an earlier run of this object would otherwise be read as this run's events.
  fs::remove(trace_path);
  const std::vector<std::string> env_strings = ChildEnvironment({
      "VANDRELMOOR_HEADLESS=1",
      "VANDRELMOOR_CLOCK=" + clock_,
      "VANDRELMOOR_INPUT=" + input_path,
      "VANDRELMOOR_TRACE=" + trace_path.string(),
      "VANDRELMOOR_SHOTS=" + (work_ / "shots").string(),
  });
  std::vector<char*> env;
  // These pointers refer into `env_strings`, which must stay unchanged until execve; the null
  // entry ends the list.
  for (const std::string& entry : env_strings) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  const std::string exe = (folder_ / program).string();
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), nullptr};

  const pid_t pid = fork();
  if (pid == 0) {
    // The pictures are read from the current folder.
    if (chdir(folder_.c_str()) != 0) _exit(126);
    execve(exe.c_str(), argv.data(), env.data());
    // _exit leaves without running the exit handlers or flushing the buffers copied from the test
    // process.
    _exit(127);
  }
  EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
  if (pid <= 0) return result;

  TraceFollower follower(trace_path);
  auto last_progress = std::chrono::steady_clock::now();
  int wait_status = 0;
  bool exited = false;
  while (!exited) {
    // Exit is checked before the trace is read, so the pass that sees the exit still collects the
    // last lines written before it.
    exited = waitpid(pid, &wait_status, WNOHANG) == pid;
    const std::vector<std::string> lines = follower.NewLines();
    for (const std::string& line : lines) {
      auto event = ParseTraceLine(line);
      EXPECT_TRUE(event.has_value()) << "trace line: " << line;
      if (!event) continue;
      if (driver != nullptr && input_fd >= 0) {
        const Driver::Answer answer = driver->OnEvent(*event);
        if (!answer.script_lines.empty()) WriteAll(input_fd, answer.script_lines);
        if (answer.close_input) {
          close(input_fd);
          // With -1 here the driver gets no further events, though they are still added to the
          // result.
          input_fd = -1;
        }
      }
      result.trace.push_back(*std::move(event));
    }
    if (!lines.empty()) {
      last_progress = std::chrono::steady_clock::now();
    } else if (!exited) {
      if (std::chrono::steady_clock::now() - last_progress > kStallLimit) {
        ADD_FAILURE() << program << " stalled; stopped it";
        // The loop goes on after the kill so that waitpid can collect the child, whose status then
        // becomes -9.
        kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  if (input_fd >= 0) close(input_fd);
  result.status = StatusOf(wait_status);
  return result;
}

}  // namespace vandrelmoor::game_test
