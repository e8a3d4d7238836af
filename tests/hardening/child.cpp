// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/hardening/child.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

// Runs a program as a child process under conditions the test picks, and reports how it ended.
// Child merges the environment, forks and redirects the standard files; Wait polls until the
// process ends, then collects its status, peak memory and output. WorkFolder supplies a temporary
// folder and Terminal a pseudo-terminal, while the trace functions let a test wait for a line to
// appear as the program runs.
extern char** environ;

namespace vandrelmoor::hardening {
namespace {

namespace fs = std::filesystem;

int counter = 0;

// Filters only what is inherited from the test runner; entries a test passes itself are kept even
// with these prefixes.
bool Dropped(const char* entry) {
  return std::strncmp(entry, "VANDRELMOOR_", 12) == 0 || std::strncmp(entry, "SDL_", 4) == 0 ||
         std::strncmp(entry, "DISPLAY=", 8) == 0 || std::strncmp(entry, "WAYLAND_", 8) == 0;
}

}  // namespace

WorkFolder::WorkFolder() {
  std::string pattern = (fs::path(::testing::TempDir()) / "vm-hardening-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = pattern;
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  // After a failure the folder stays on disk.
  if (!::testing::Test::HasFailure()) {
    // Whatever a test made unreadable is made readable again, so that it can go.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      // The iterator enters a directory only on the next increment, so the rights added here come
      // in time for the descent.
      if (it->is_directory(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
      }
    }
    fs::remove_all(path_, ignored);
  }
}

fs::path WorkFolder::CopyOfGame() const {
  const fs::path copy = path_ / "game";
  fs::copy(VANDRELMOOR_GAME_DIR, copy, fs::copy_options::recursive);
  return copy;
}

Child::Child(const fs::path& program, const std::vector<std::string>& env, const fs::path& cwd,
             const std::string& terminal) {
  // The process id separates test processes that run side by side, the counter separates children
  // of one process.
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++counter);
  out_ = fs::path(::testing::TempDir()) / ("vm-hardening-out-" + tag);
  err_ = fs::path(::testing::TempDir()) / ("vm-hardening-err-" + tag);
  // The test's own entries replace those of the same name.
  const auto set_here = [&env](const char* entry) {
    // For PATH=/bin the name is PATH, and only a test entry starting with PATH= replaces it;
    // PATHS=x does not.
    const std::string_view name(entry, std::strcspn(entry, "="));
    return std::any_of(env.begin(), env.end(), [name](const std::string& ours) {
      return ours.size() > name.size() && ours.compare(0, name.size(), name) == 0 &&
             ours[name.size()] == '=';
    });
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Dropped(*entry) && !set_here(*entry)) entries.emplace_back(*entry);
  }
  bool as_nobody = false;
  bool interrupt_ignored = false;
  bool standard_closed = false;
  rlim_t largest_file = RLIM_INFINITY;
  // The marker entries steer the set-up below and are not handed to the program.
  for (const std::string& entry : env) {
    if (entry == kRunAsNobody) {
      as_nobody = true;
    } else if (entry == kInterruptIgnored) {
      interrupt_ignored = true;
    } else if (entry == kStandardFilesClosed) {
      standard_closed = true;
    } else if (entry.starts_with(kLargestFile)) {
      largest_file = std::stoull(entry.substr(std::strlen(kLargestFile)));
    } else {
      entries.push_back(entry);
    }
  }
  // The pointers are taken once entries has stopped growing, since a reallocation would leave them
  // dangling.
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  pid_ = fork();
  if (pid_ == 0) {
    const int in = open(terminal.empty() ? "/dev/null" : terminal.c_str(),
                        terminal.empty() ? O_RDONLY : O_RDWR);
    // With a terminal, input and output share one open file and out_ is not created, so the
    // captured stdout text is empty; stderr goes to its file either way.
    const int out =
        terminal.empty() ? open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : dup(in);
    const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Status 125 marks a failed set-up, 127 a failed exec. _exit skips the exit handlers and
    // buffered output that the fork copied from the test runner.
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(125);
    // The program is opened while still root: a build tree under a private folder (a
    // mode-700 clone, say) is closed to nobody, but the program itself is not.
    const int program_fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (program_fd < 0) _exit(125);
    // Groups and group id go first, because after setuid the process no longer has the right to
    // change them.
    if (as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(125);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const int fd : {in, out, err}) {
      if (fd > 2) close(fd);
    }
    if (standard_closed) {
      for (const int fd : {0, 1, 2}) close(fd);
    }
    // The test runner's own signal set-up is not the player's.
    signal(SIGINT, interrupt_ignored ? SIG_IGN : SIG_DFL);
    signal(SIGQUIT, interrupt_ignored ? SIG_IGN : SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    if (largest_file != RLIM_INFINITY) {
      const rlimit limit{largest_file, largest_file};
      // An ignored signal stays ignored across exec, so a write past the limit fails with EFBIG
      // instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    sigset_t none;
    // The signal mask also survives exec, so signals blocked in the runner would stay blocked in
    // the program.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    fexecve(program_fd, argv, envp.data());
    _exit(127);
  }
  EXPECT_GT(pid_, 0) << "fork: " << std::strerror(errno);
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  fs::remove(out_, ignored);
  fs::remove(err_, ignored);
}

void Child::Signal(int signal_number) const {
  if (pid_ > 0) kill(pid_, signal_number);
}

Ended Child::Wait(int limit_seconds) {
  Ended ended;
  if (pid_ <= 0) return ended;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  int status = 0;
  rusage usage{};
  for (;;) {
    // WNOHANG gives 0 while the program still runs, and wait4 reports the usage of this one child.
    const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
    if (got == pid_) break;
    if (got < 0 && errno != EINTR) {
      ADD_FAILURE() << "wait4: " << std::strerror(errno);
      return ended;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the program did not end within " << limit_seconds << " s";
      kill(pid_, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Once reaped, the id may be given to another process; -1 keeps Signal and the destructor away
  // from it.
  pid_ = -1;
  if (WIFEXITED(status)) ended.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  ended.max_rss_kb = usage.ru_maxrss;
  ended.stdout_text = ReadText(out_);
  ended.stderr_text = ReadText(err_);
  return ended;
}

Ended RunToEnd(const fs::path& program, const std::vector<std::string>& env, const fs::path& cwd) {
  Child child(program, env, cwd);
  return child.Wait();
}

Terminal::Terminal() {
  // O_CLOEXEC keeps the master side out of the program, and O_NOCTTY keeps the terminal from
  // becoming the runner's controlling one.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return;
  }
  device_ = ptsname(master_);
}

Terminal::~Terminal() {
  if (master_ >= 0) close(master_);
}

// Flattens the modes and control characters into one string, so that two states can be compared as
// text.
std::string Terminal::Settings() const {
  termios settings{};
  if (tcgetattr(master_, &settings) != 0) return "unreadable";
  std::string text = std::to_string(settings.c_iflag) + " " + std::to_string(settings.c_oflag) +
                     " " + std::to_string(settings.c_cflag) + " " +
                     std::to_string(settings.c_lflag);
  for (const cc_t c : settings.c_cc) text += " " + std::to_string(c);
  return text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TraceLinesWith(const fs::path& trace, const std::string& needle) {
  std::vector<std::string> lines;
  std::ifstream in(trace, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // A last line without its newline sets eof and is skipped, as the program may still be writing
    // it.
    if (!in.eof() && line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

bool AwaitTraceLine(const fs::path& trace, const std::string& needle, int limit_seconds) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  // The whole file is read again on each turn; one that does not exist yet has no matching lines.
  while (std::chrono::steady_clock::now() < give_up) {
    if (!TraceLinesWith(trace, needle).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace vandrelmoor::hardening
