// SPDX-License-Identifier: GPL-2.0-or-later
// One stage program's fight on the in-process test host: the arena drawn as at the top of a
// round, the console's text prints read back from its trace, the screen read back as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/trace.h"
#include "engine/engine.h"
#include "tests/support/test_host.h"

namespace vandrelmoor::moves_test {

// One PrintText or PrintNumber call; `text` as the trace writes it (UTF-8).
struct Printed {
  int row = 0;
  int column = 0;
  int colour = 0;
  std::string text;
};

// Code page 437 bytes as the trace writes them.
std::string Utf8(std::string_view cp437);

class FightFixture {
 public:
  // The stage's start values, the arena and the status panel drawn, the random state as a
  // program starts with it. The fighters are patterns in colours that no move draws with
  // over them, so that any pixel a move leaves on a sprite shows.
  explicit FightFixture(int stage_number, double clock_seconds = 43200.0);
  ~FightFixture();
  FightFixture(const FightFixture&) = delete;
  FightFixture& operator=(const FightFixture&) = delete;

  // Starts a new record: Prints() and Elapsed() count from here.
  void Mark();
  std::vector<Printed> Prints() const;
  std::int64_t ElapsedUs() const { return console.TimelineUs() - mark_us_; }

  // `length` code page 437 characters of the screen's text row `row` from `column`.
  std::string ScreenText(int row, int column, int length) const;
  bool SpriteWhole(int x, int y, const SpriteImage& image) const;
  bool WarriorWhole() const { return SpriteWhole(130, 200, program.WarriorSprite); }
  bool EnemyWhole() const { return SpriteWhole(500, 200, program.EnemySprite); }

 private:
  std::string trace_path_;

 public:
  testing::TestHost host;
  Trace trace;
  Console console;
  StageProgram program;

 private:
  std::size_t mark_lines_ = 0;
  std::int64_t mark_us_ = 0;
};

}  // namespace vandrelmoor::moves_test
