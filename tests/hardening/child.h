// SPDX-License-Identifier: GPL-2.0-or-later
// Starting a stage program as a separate process with an environment of the test's own,
// its output caught in files, and waiting for how it ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vandrelmoor::hardening {

// A fresh folder for one test under the test's temporary folder; kept when the test
// failed, for a look at what the program left.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // A copy of the built game folder (stage programs and pictures) inside this folder.
  std::filesystem::path CopyOfGame() const;

 private:
  std::filesystem::path path_;
};

// An entry of a Child's `env` that is no variable: the program runs as the user nobody,
// for refusals that root would not meet. It is started from a descriptor opened as root,
// so nobody need not reach the build tree; its current folder must be open to nobody,
// and the paths it is given relative to it.
inline constexpr const char* kRunAsNobody = "(run as nobody)";

// An entry "(largest file)=N" of a Child's `env`: no file the program writes may grow past
// N bytes (RLIMIT_FSIZE, SIGXFSZ ignored), so a write there fails as on a full disk, and
// one that crosses the mark is cut short.
inline constexpr const char* kLargestFile = "(largest file)=";
// An entry that starts the program with standard input, output and error closed, as some
// launchers do (its output is then not caught).
inline constexpr const char* kStandardFilesClosed = "(standard files closed)";
// An entry that starts the program with SIGINT and SIGQUIT ignored, as a shell starts a
// background job.
inline constexpr const char* kInterruptIgnored = "(SIGINT and SIGQUIT ignored)";

struct Ended {
  int exit_status = -1;  // the exit status, or -1 when killed
  int signal = 0;        // the signal that killed it, or 0
  long max_rss_kb = 0;   // its peak resident memory
  std::string stdout_text;
  std::string stderr_text;
};

class Child {
 public:
  // `env` holds NAME=VALUE entries added to the test's environment, from which every
  // VANDRELMOOR_, SDL_ and DISPLAY variable is dropped first. `cwd` is where it starts.
  // `terminal`: a terminal device to give the program as its standard input and output
  // (else /dev/null and a file).
  Child(const std::filesystem::path& program, const std::vector<std::string>& env,
        const std::filesystem::path& cwd, const std::string& terminal = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signal_number) const;
  // Waits for the end, killing the program after `limit_seconds` so that a hang fails
  // the test instead of stopping the suite.
  Ended Wait(int limit_seconds = 120);

 private:
  pid_t pid_ = -1;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

// Runs `program` to its end.
Ended RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& env,
               const std::filesystem::path& cwd);

// A pseudo-terminal, standing for the player's terminal window.
class Terminal {
 public:
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool Open() const { return master_ >= 0; }
  const std::string& Device() const { return device_; }
  // Its settings (modes, control characters) as one comparable text.
  std::string Settings() const;

 private:
  int master_ = -1;
  std::string device_;
};

// The text of a file ("" when missing).
std::string ReadText(const std::filesystem::path& path);
// The complete lines of a trace file that hold `needle`.
std::vector<std::string> TraceLinesWith(const std::filesystem::path& trace,
                                        const std::string& needle);
// Polls until the trace file holds a line with `needle`; false after `limit_seconds`.
bool AwaitTraceLine(const std::filesystem::path& trace, const std::string& needle,
                    int limit_seconds = 60);

}  // namespace vandrelmoor::hardening
