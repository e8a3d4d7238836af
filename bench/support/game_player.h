// SPDX-License-Identifier: GPL-2.0-or-later
// The player of the benchmarks that play the game: it reads the trace line by line and
// answers each wait as a player would ("1" on the title, Shift on the pictures and
// refusals, and in the fights a move chosen from the status numbers the arena printed),
// so a whole game is won through a fight in every stage and the hand-overs between them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/stage.h"
#include "tests/support/fight_strategy.h"

namespace vandrelmoor::bench {

// The value of `"name":` in one trace line: a string's text (escapes kept) or a number.
inline std::string TraceField(std::string_view line, std::string_view name) {
  std::string key(1, '"');
  key.append(name).append("\":");
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  std::size_t i = at + key.size();
  if (i < line.size() && line[i] == '"') {
    std::string text;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) text += line[i++];
      text += line[i];
    }
    return text;
  }
  const std::size_t end = line.find_first_of(",}", i);
  return std::string(line.substr(i, end - i));
}

class GamePlayer {
 public:
  // The key-script name of the key answering `line`, or "" when the line needs no answer.
  std::string Answer(const std::string& line) {
    const std::string ev = TraceField(line, "ev");
    if (ev == "start") {
      program_ = TraceField(line, "program");
      picture_.clear();
      status_.Restart();
    } else if (ev == "picture") {
      picture_ = TraceField(line, "file");
    } else if (ev == "text") {
      status_.Read(TraceField(line, "text"));
    } else if (ev == "wait") {
      std::string key = "Shift";
      if (!picture_.empty()) {
        if (picture_ == "title.gif") key = "1";  // waits in the queue; the menu starts the fight
        picture_.clear();
      } else if (TraceField(line, "seconds") == "0") {
        key = status_.Move(vandrelmoor::testing::StageOfProgram(program_));
        ++moves_;
      }
      return key;
    } else if (ev == "key") {
      ++keys_;
    } else if (ev == "run") {
      ++handovers_;
    } else if (ev == "end") {
      ended_ = true;
      end_code_ = std::atoi(TraceField(line, "code").c_str());
    }
    if (!TraceField(line, "t").empty()) last_t_ms_ = std::atoll(TraceField(line, "t").c_str());
    return {};
  }

  bool Ended() const { return ended_; }
  // Through every stage of the stage table to the last one's ending.
  bool Won() const {
    return ended_ && end_code_ == 0 && program_ == kStages.back().ProgramName &&
           handovers_ == static_cast<int>(kStages.size()) - 1;
  }
  int Moves() const { return moves_; }
  int Keys() const { return keys_; }  // the trace's key lines: presses the game took in
  std::int64_t LastTimeMs() const { return last_t_ms_; }
  const std::string& Program() const { return program_; }

 private:
  std::string program_;
  std::string picture_;
  vandrelmoor::testing::StatusReader status_;
  int moves_ = 0;
  int keys_ = 0;
  int handovers_ = 0;
  bool ended_ = false;
  int end_code_ = -1;
  std::int64_t last_t_ms_ = 0;
};

}  // namespace vandrelmoor::bench
