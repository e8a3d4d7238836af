// SPDX-License-Identifier: GPL-2.0-or-later
// A player for driven runs: answers every wait for a key from what the trace shows, and
// plays each fight to a win by reading the status numbers as the arena prints them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/game/game_run.h"
#include "tests/support/fight_strategy.h"

namespace vandrelmoor::game_test {

class Player final : public Driver {
 public:
  // The key pressed at the wait after `file` in `program`; later waits after it get Shift.
  void PressAfterPicture(const std::string& program, const std::string& file,
                         std::vector<std::string> keys);
  // A key pressed at the wait after "win2.gif", still queued when the next program starts:
  // that program's first round is answered with Shift, so it acts on this key.
  void CarryKeyIntoNextProgram(const std::string& program, const std::string& key);
  // A screenshot taken at the first wait after `file` in `program`.
  void ShotAfterPicture(const std::string& program, const std::string& file,
                        const std::string& name);
  // The script ends at the wait after `file` in `program` (its screenshot still taken):
  // that pause and the later ones run out by themselves.
  void EndInputAfterPicture(const std::string& program, const std::string& file);

  Answer OnEvent(const TraceEvent& event) override;

  // Every move key sent, with the program it went to.
  const std::vector<std::pair<std::string, std::string>>& Moves() const { return moves_; }
  int Refusals() const { return refusals_; }

 private:
  using Place = std::pair<std::string, std::string>;  // program, picture file

  std::map<Place, std::vector<std::string>> picture_keys_;
  std::map<Place, std::string> picture_shots_;
  std::optional<Place> end_input_at_;
  std::optional<Place> carry_at_;
  std::string carry_key_;
  bool carry_pending_ = false;

  std::string program_;
  std::optional<std::string> picture_awaiting_wait_;
  testing::StatusReader status_;
  bool input_closed_ = false;
  std::vector<std::pair<std::string, std::string>> moves_;
  int refusals_ = 0;
};

}  // namespace vandrelmoor::game_test
