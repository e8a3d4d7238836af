// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/game/player.h"

#include <cstdlib>

#include "tests/support/fight_strategy.h"

namespace vandrelmoor::game_test {
using testing::StageOfProgram;

// Answers trace events with script lines. Start, text and picture events only update state; a wait
// then uses that state to pick one key, and can add a screenshot or close the input. The first
// wait after a picture gets a planned key or Shift; other waits are refusals, a Shift ahead of a
// carried key, or fight moves. The planning methods fill the tables beforehand, keyed by program
// and file.
void Player::PressAfterPicture(const std::string& program, const std::string& file,
                               std::vector<std::string> keys) {
  picture_keys_[{program, file}] = std::move(keys);
}

void Player::CarryKeyIntoNextProgram(const std::string& program, const std::string& key) {
  carry_at_ = Place{program, "win2.gif"};
  carry_key_ = key;
}

void Player::ShotAfterPicture(const std::string& program, const std::string& file,
                              const std::string& name) {
  picture_shots_[{program, file}] = name;
}

void Player::EndInputAfterPicture(const std::string& program, const std::string& file) {
  end_input_at_ = Place{program, file};
}

Driver::Answer Player::OnEvent(const TraceEvent& event) {
  Answer answer;
  if (input_closed_) return answer;
  const std::string ev = event.Ev();
  if (ev == "start") {
    program_ = event.Program();
    // A carried key stays pending here, since it is meant to outlive the change of program.
    picture_awaiting_wait_.reset();
    status_.Restart();
    return answer;
  }
  if (ev == "text") {
    status_.Read(event.Str("text"));
    return answer;
  }
  if (ev == "picture") {
    picture_awaiting_wait_ = event.Str("file");
    return answer;
  }
  if (ev != "wait") return answer;

  std::string key = "Shift";
  if (picture_awaiting_wait_) {
    const Place place{program_, *picture_awaiting_wait_};
    picture_awaiting_wait_.reset();
    if (auto shot = picture_shots_.find(place); shot != picture_shots_.end()) {
      answer.script_lines += "shot " + shot->second + "\n";
      picture_shots_.erase(shot);
    }
    // Tested after the screenshot, so a place with both still sends its shot line.
    if (end_input_at_ && place == *end_input_at_) {
      answer.close_input = true;
      input_closed_ = true;
      return answer;
    }
    if (auto keys = picture_keys_.find(place); keys != picture_keys_.end()) {
      // With keys "1" and "2", three waits at this place get "1", "2" and Shift; the emptied list
      // stays in the map.
      if (!keys->second.empty()) {
        key = keys->second.front();
        keys->second.erase(keys->second.begin());
      }
    } else if (carry_at_ && place == *carry_at_) {
      key = carry_key_;
      carry_pending_ = true;
      carry_at_.reset();
    }
  } else if (event.Int("seconds") == 3) {
    ++refusals_;
  } else if (carry_pending_) {
    carry_pending_ = false;
  } else {
    key = status_.Move(StageOfProgram(program_));
    moves_.emplace_back(program_, key);
  }
  answer.script_lines += "key " + key + "\n";
  return answer;
}

}  // namespace vandrelmoor::game_test
