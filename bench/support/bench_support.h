// SPDX-License-Identifier: GPL-2.0-or-later
// What the side-by-side benchmarks share: the clock, medians, the figure line, starting
// and stopping child programs, and reading a process's CPU time and memory.
//
// A figure line is `name: value unit (peer: value unit, ratio r)`; bench/run collects
// every such line a benchmark prints on standard output. Single samples and other notes
// go to standard error.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace vandrelmoor::bench {

// CLOCK_MONOTONIC is one clock for every process of the machine, so a time taken here
// and one written by a child can be subtracted.
inline std::int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1'000;
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

// Enough digits to tell the figures apart, few enough to read them.
inline std::string Number(double value) {
  const double magnitude = value < 0 ? -value : value;
  const int decimals = magnitude >= 100 ? 1 : magnitude >= 10 ? 2 : magnitude >= 1 ? 3 : 4;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// `peer_unit` empty: the same unit as the value.
inline void Figure(const std::string& name, double value, const std::string& unit,
                   const std::string& peer, double peer_value, const std::string& peer_unit = {}) {
  // Four decimals, so that an error of 0.05 % still shows.
  char ratio[64] = "n/a";
  if (peer_value != 0.0) std::snprintf(ratio, sizeof ratio, "%.4f", value / peer_value);
  std::printf("%s: %s %s (%s: %s %s, ratio %s)\n", name.c_str(), Number(value).c_str(),
              unit.c_str(), peer.c_str(), Number(peer_value).c_str(),
              (peer_unit.empty() ? unit : peer_unit).c_str(), ratio);
  std::fflush(stdout);
}

// A figure that could not be measured here, with the reason.
inline void Unmeasured(const std::string& name, const std::string& reason) {
  std::printf("%s: not measured (%s)\n", name.c_str(), reason.c_str());
  std::fflush(stdout);
}

template <typename... Args>
void Note(const char* format, Args... args) {
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
}

// A child program started with the environment of this one, without the game's host
// variables and hand-over record, plus `extra` ("NAME=value").
struct ChildSpec {
  std::vector<std::string> argv;
  std::vector<std::string> extra_env;
  std::string cwd;
  bool quiet = true;  // standard output and error to /dev/null
};

inline pid_t Start(const ChildSpec& spec) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "VANDRELMOOR_", 12) == 0) continue;
    env.emplace_back(*entry);
  }
  env.insert(env.end(), spec.extra_env.begin(), spec.extra_env.end());
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
  if (spec.quiet) {
    if (std::FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
  }
  std::vector<char*> argv;
  for (const std::string& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

// Asks the child to end (SDL turns SIGTERM into a quit event), then insists.
inline int Stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

struct Usage {
  bool alive = false;
  std::int64_t cpu_ns = 0;  // time on a CPU, all threads
  long rss_kb = 0;
};

// The scheduler's count of the time each thread ran, in nanoseconds: far finer than the
// clock ticks of /proc/PID/stat, whose 10 ms steps are too coarse for a sleeping program.
inline std::int64_t CpuNs(pid_t pid) {
  std::int64_t total = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    std::int64_t ns = 0;
    if (schedstat >> ns) total += ns;
  }
  return total;
}

inline Usage ReadUsage(pid_t pid) {
  Usage usage;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return usage;
  // The fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  if (values.size() < 13 || values[0] == "Z") return usage;
  usage.alive = true;
  usage.cpu_ns = CpuNs(pid);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) usage.rss_kb = std::stol(line.substr(6));
  }
  return usage;
}

// A private folder under the temporary folder, removed with the object.
class ScratchDir {
 public:
  explicit ScratchDir(const char* stem) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The program `name` on the PATH, or "".
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace vandrelmoor::bench
