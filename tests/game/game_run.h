// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the stage programs as the player would start them, on the headless host: a key
// script (a file, or a pipe that a driver writes while it reads the trace), the trace and
// the screenshots in a work folder of the test's own.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/game/trace_log.h"

namespace vandrelmoor::game_test {

struct RunResult {
  int status = -1;  // the exit status; the negated signal number when killed
  std::vector<TraceEvent> trace;
};

// Answers a driven run's trace line by line.
class Driver {
 public:
  struct Answer {
    std::string script_lines;  // key-script lines to send now, each ending in "\n"
    bool close_input = false;  // then the script ends: the program sees no further steps
  };
  virtual ~Driver() = default;
  virtual Answer OnEvent(const TraceEvent& event) = 0;
};

class GameRun {
 public:
  // A fresh work folder under the test's temporary folder.
  GameRun();
  ~GameRun();
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  // The built game folder, or a copy of it in the work folder without `removed` files.
  static std::filesystem::path GameFolder();
  std::filesystem::path CopyOfGameFolder(std::initializer_list<std::string_view> removed);

  void SetClock(std::string clock) { clock_ = std::move(clock); }
  void SetFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

  // Starts `program` in the game folder with `script` as its key script file.
  RunResult Run(std::string_view program, std::string_view script);
  // Starts `program` with a pipe as its key script that `driver` writes.
  RunResult Run(std::string_view program, Driver& driver);

  std::filesystem::path Shot(std::string_view name) const;

 private:
  RunResult Start(std::string_view program, const std::string& input_path, Driver* driver,
                  int input_fd);

  std::filesystem::path work_;
  std::filesystem::path folder_;
  std::string clock_ = "43200";
};

}  // namespace vandrelmoor::game_test
