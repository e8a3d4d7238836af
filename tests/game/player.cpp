#include "tests/game/player.h"

#include <cstdlib>

namespace vandrelmoor::game_test {
namespace {

int StageOf(const std::string& program) {
  if (program == "VANDREL") return 1;
  if (program.size() == 7 && program.starts_with("FRAYON")) return program[6] - '0';
  return 0;
}

}  // namespace

std::string ChooseMove(int stage, int warrior_hp, int warrior_mp, int enemy_hp) {
  // One enemy move takes at most 30 points before stage 5 and 50 there (Power Strike).
  const int hardest_hit = stage == 5 ? 50 : 30;
  if (stage == 5 && enemy_hp <= 70 && warrior_mp >= 70) return "0";
  if (stage >= 3 && enemy_hp <= 40 && warrior_mp >= 40) return "9";
  if (enemy_hp <= 30 && warrior_mp >= 30) return "7";
  if (enemy_hp <= 20 && warrior_mp >= 10) return "2";
  if (enemy_hp <= 10 && warrior_mp >= 5) return "1";
  if (warrior_hp <= hardest_hit + 10) return "6";  // Super Heal is never refused
  // Stage 1 has no Super Load energy: the bolt's 2 points per magic point win there.
  if (stage == 1) return warrior_mp >= 10 ? "2" : "4";
  if (stage == 2 && warrior_mp >= 30) return "7";
  if ((stage == 3 || stage == 4) && warrior_mp >= 40) return "9";
  if (stage == 5 && warrior_mp >= 70) return "0";
  return warrior_mp >= 10 ? "8" : "4";
}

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
    picture_awaiting_wait_.reset();
    label_.clear();
    return answer;
  }
  if (ev == "text") {
    const std::string text = event.Str("text");
    if (!label_.empty()) {
      const int value = std::atoi(text.c_str());
      if (label_ == "Warriors HP : ") warrior_hp_ = value;
      if (label_ == "Warriors MP : ") warrior_mp_ = value;
      if (label_ == "Enemys HP : ") enemy_hp_ = value;
      label_.clear();
    }
    if (text == "Warriors HP : " || text == "Warriors MP : " || text == "Enemys HP : ") {
      label_ = text;
    }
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
    if (end_input_at_ && place == *end_input_at_) {
      answer.close_input = true;
      input_closed_ = true;
      return answer;
    }
    if (auto keys = picture_keys_.find(place); keys != picture_keys_.end()) {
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
    key = ChooseMove(StageOf(program_), warrior_hp_, warrior_mp_, enemy_hp_);
    moves_.emplace_back(program_, key);
  }
  answer.script_lines += "key " + key + "\n";
  return answer;
}

}  // namespace vandrelmoor::game_test
