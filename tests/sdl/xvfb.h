// SPDX-License-Identifier: GPL-2.0-or-later
// A private X server for tests and benchmarks that need a real window: Xvfb on a display
// number it picks itself, stopped when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vandrelmoor::testing {

class Xvfb {
 public:
  // Starts the server and points DISPLAY at it; `Ready()` tells whether that worked.
  Xvfb() {
    const std::string binary = Find("Xvfb");
    if (binary.empty()) {
      reason_ = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      reason_ = "pipe failed";
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // Its notes on taken display numbers are not ours to show.
      const int quiet = open("/dev/null", O_WRONLY);
      if (quiet >= 0) dup2(quiet, 2);
      const std::string fd = std::to_string(fds[1]);
      // -noreset: without it the server resets when its last client leaves, and a program
      // started right after may fail to connect.
      execl(binary.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
            "-screen", "0", "1280x1024x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd wait_for{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait_for, 1, 30'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      reason_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
  }

  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Ready() const { return !display_.empty(); }
  const std::string& Reason() const { return reason_; }
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }

 private:
  static std::string Find(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
      const std::size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string reason_;
};

}  // namespace vandrelmoor::testing
