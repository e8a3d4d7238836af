// SPDX-License-Identifier: GPL-2.0-or-later
// Builds the fighters' SpriteImages from the FighterArt text at start-up.
#include <array>
#include <cstddef>
#include <string_view>

#include "engine/engine.h"

namespace vandrelmoor {
namespace {

// One read position through the warrior's rows and then the enemy's: the table is read
// as a single sequence of 1800 numbers and the position is never reset.
class ArtReader {
 public:
  ArtReader(const FighterArtRows& first, const FighterArtRows& second) : tables_{&first, &second} {}

  // The next number of the table; 0 once the table is used up.
  int Next() {
    while (table_ < tables_.size()) {
      const std::string_view row = (*tables_[table_])[row_];
      while (column_ < row.size() && !IsDigit(row[column_])) ++column_;
      if (column_ < row.size()) {
        int value = 0;
        while (column_ < row.size() && IsDigit(row[column_])) {
          value = value * 10 + (row[column_] - '0');
          ++column_;
        }
        return value;
      }
      column_ = 0;
      if (++row_ == kSpriteSize) {
        row_ = 0;
        ++table_;
      }
    }
    return 0;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  std::array<const FighterArtRows*, 2> tables_;
  std::size_t table_ = 0;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

// Draws the next picture pixel by pixel in the screen's top left corner (row and column 0
// stay untouched) and captures it.
SpriteImage BuildSprite(Console& console, ArtReader& art) {
  for (int y = 1; y <= kSpriteSize; ++y) {
    for (int x = 1; x <= kSpriteSize; ++x) console.PlotPixel(x, y, art.Next());
  }
  return console.CaptureSprite(1, 1, kSpriteSize, kSpriteSize);
}

}  // namespace

void LoadFighterSprites(StageProgram& program) {
  Console& console = program.console;
  ArtReader art(kWarriorArt, *program.stage.EnemyArt);
  program.WarriorSprite = BuildSprite(console, art);
  console.ClearScreen();
  if (program.stage.StageNumber == 1) console.ClearScreen();
  program.EnemySprite = BuildSprite(console, art);
  console.ClearScreen();
}

}  // namespace vandrelmoor
