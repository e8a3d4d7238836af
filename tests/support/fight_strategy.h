// SPDX-License-Identifier: GPL-2.0-or-later
// How a scripted player wins a fight, shared by the whole-game tests and the whole-game
// benchmark: a pure choice from the status numbers the arena prints.
#pragma once

#include <cstdlib>
#include <string>

namespace vandrelmoor::testing {

// 1 for VANDREL, n for FRAYONn, 0 for any other program.
inline int StageOfProgram(const std::string& program) {
  if (program == "VANDREL") return 1;
  if (program.size() == 7 && program.starts_with("FRAYON")) return program[6] - '0';
  return 0;
}

// The move key for a round: finish the enemy when one move does it, heal while one more
// hard hit could fell the warrior, otherwise the stage's strongest damage for its magic
// points, and load energy when they run short.
// A stage after the fifth fights as the fifth: it has the fifth's moves unless its row
// says otherwise, and then this choice learns its moves too.
inline std::string ChooseMove(int stage_number, int warrior_hp, int warrior_mp, int enemy_hp) {
  const int stage = stage_number > 5 ? 5 : stage_number;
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

// The status numbers as the trace's `text` lines show them: a label, then its number.
class StatusReader {
 public:
  // Takes the text of one `text` line.
  void Read(const std::string& text) {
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
  }
  // A new program: a label left open belongs to the old one.
  void Restart() { label_.clear(); }
  // The move for the next round of `stage`.
  std::string Move(int stage) const {
    return ChooseMove(stage, warrior_hp_, warrior_mp_, enemy_hp_);
  }

 private:
  std::string label_;
  int warrior_hp_ = 0;
  int warrior_mp_ = 0;
  int enemy_hp_ = 0;
};

}  // namespace vandrelmoor::testing
