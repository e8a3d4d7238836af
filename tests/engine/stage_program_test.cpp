// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/trace.h"
#include "tests/engine/screen_text.h"
#include "tests/engine/stage_run.h"

namespace vandrelmoor::testing {
namespace {

// Runs whole stage programs with scripted keys and judges them by their trace, exit status and
// screenshots. The parameterised test plays one opening round in each program and compares the
// drawn arena with rows built by Framed and Printed. The StageOutcome tests play fights to their
// end and search the trace through IndexOf and NumberAt, which rely on its lines standing in the
// order of events. Expected rows are code page 437 strings; they match TextRow directly but need
// Cp437ToUtf8 before a comparison with trace text.
const std::string kBlockRow(80, '\xDB');

// A row with a block at each end and the text laid over the blanks from the 1-based column. The
// text must end before column 80 to keep the right border; an empty text leaves just the frame.
std::string Framed(int column, std::string_view text) {
  std::string row(80, ' ');
  row.front() = '\xDB';
  row.back() = '\xDB';
  row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return row;
}

std::string Framed(int column, std::string_view text, int column2, std::string_view text2) {
  std::string row = Framed(column, text);
  row.replace(static_cast<std::size_t>(column2 - 1), text2.size(), text2);
  return row;
}

// The number as the console prints it, e.g. " 200 ".
std::string Printed(int number) {
  // A blank stands where the minus sign would, and another follows either way: -5 gives "-5 ".
  return (number < 0 ? "-" : " ") + std::to_string(number < 0 ? -number : number) + " ";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). A full block takes three
// bytes, so a row of 80 blocks is 240 bytes but counts as 80.
std::size_t CodePoints(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

struct ProgramCase {
  const char* program;
  bool has_opening;
  // A key that must leave the arena as it is in this program. It differs by case because key 8,
  // for one, is a move where row 9 lists it.
  const char* no_move_key;
  int warrior_hp;
  int warrior_mp;
  int enemy_hp;
  int enemy_mp;
  // The move rows are given without their borders and start in column 2; an empty one means a row
  // with only the frame.
  std::string_view move_row_2;
  std::string_view move_row_9;
};

class StageProgramRun : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(StageProgramRun, DrawsTheArenaIgnoresANonMoveKeyAndPlaysAnArrowStrike) {
  const ProgramCase& param = GetParam();
  std::string script = param.has_opening ? "key 1\n" : "";  // leaves the title, starts the fight
  // The first shot precedes the keys under test, so "start" and "again" differ only if the
  // non-move key had an effect.
  script +=
      "shot start\nkey " + std::string(param.no_move_key) + "\nshot again\nkey 1\nshot after\n";
  const StageRun run = RunStageProgramHeadless(param.program, script);

  EXPECT_EQ(run.status, 3);  // the script ran out in the next round
  ASSERT_FALSE(run.trace.empty());
  EXPECT_EQ(run.trace.front().Get("ev"), "start");
  EXPECT_EQ(run.trace.front().Get("program"), param.program);
  EXPECT_EQ(run.trace.back().Get("ev"), "end");
  EXPECT_EQ(run.trace.back().Get("code"), "3");

  // The first arena frame in the trace: 27 rows of 80 characters on rows 1 to 27.
  std::vector<const TraceLine*> frame_rows;
  for (const TraceLine& line : run.trace) {
    // Width is counted in characters since the trace is UTF-8, and the limit of 27 keeps later
    // redraws out.
    if (line.Get("ev") == "text" && line.Get("color") == "8" &&
        CodePoints(line.Get("text")) == 80 && frame_rows.size() < 27) {
      frame_rows.push_back(&line);
    }
  }
  ASSERT_EQ(frame_rows.size(), 27U);
  for (std::size_t i = 0; i < frame_rows.size(); ++i) {
    EXPECT_EQ(frame_rows[i]->Int("row"), static_cast<int>(i) + 1);
    EXPECT_EQ(frame_rows[i]->Int("col"), 1);
  }
  EXPECT_EQ(frame_rows[0]->Get("text"), Cp437ToUtf8(kBlockRow));
  EXPECT_EQ(frame_rows[1]->Get("text"), Cp437ToUtf8(Framed(2, param.move_row_2)));
  EXPECT_EQ(frame_rows[8]->Get("text"), Cp437ToUtf8(Framed(2, param.move_row_9)));
  EXPECT_EQ(frame_rows[26]->Get("text"), Cp437ToUtf8(kBlockRow));

  const std::vector<std::uint8_t> start = ReadArenaShot(run.shots / "start.png");
  ASSERT_FALSE(start.empty());
  EXPECT_EQ(TextRow(start, 1), kBlockRow);
  EXPECT_EQ(TextRow(start, 2), Framed(2, param.move_row_2));
  EXPECT_EQ(TextRow(start, 9), Framed(2, param.move_row_9));
  EXPECT_EQ(TextRow(start, 17), kBlockRow);
  // "Warriors HP : " has 14 characters from column 3 and "Enemys HP : " has 12 from column 62,
  // which puts the numbers at columns 17 and 74, where NumberAt looks for them below.
  EXPECT_EQ(TextRow(start, 19), Framed(3, "Warriors HP : " + Printed(param.warrior_hp), 62,
                                       "Enemys HP : " + Printed(param.enemy_hp)));
  EXPECT_EQ(TextRow(start, 20), Framed(3, "Warriors MP : " + Printed(param.warrior_mp), 62,
                                       "Enemys MP : " + Printed(param.enemy_mp)));
  EXPECT_EQ(TextRow(start, 21), Framed(3, "Hit Points (" + Printed(param.warrior_hp) + ")", 60,
                                       "Hit Points (" + Printed(param.enemy_hp) + ")"));
  // The bars' ends: the warrior's at HP + 3, the enemy's from 635 - HP to 627.
  const int warrior_end = param.warrior_hp + 3;
  // With 200 HP the warrior's bar runs from x 13 to 203 and the enemy's from 435 to 627. Each end
  // is tested with the pixel just outside it, so a bar off by one fails.
  const int enemy_start = 635 - param.enemy_hp;
  for (int y : {350, 357}) {
    EXPECT_EQ(Pixel(start, 12, y), 0);
    EXPECT_EQ(Pixel(start, 13, y), 10);
    EXPECT_EQ(Pixel(start, warrior_end, y), 10);
    EXPECT_EQ(Pixel(start, warrior_end + 1, y), 0);
    EXPECT_EQ(Pixel(start, enemy_start - 1, y), 0);
    EXPECT_EQ(Pixel(start, enemy_start, y), 9);
    EXPECT_EQ(Pixel(start, 627, y), 9);
    EXPECT_EQ(Pixel(start, 628, y), 0);
  }
  EXPECT_EQ(Pixel(start, 137, 200), 4);  // the warrior stands at (130, 200)

  EXPECT_EQ(ReadArenaShot(run.shots / "again.png"), start) << "the non-move key changed the arena";

  const std::vector<std::uint8_t> after = ReadArenaShot(run.shots / "after.png");
  ASSERT_FALSE(after.empty());
  // An arrow strike costs the warrior 5 MP and the enemy 10 HP: in VANDREL 100 becomes 95 and 200
  // becomes 190.
  const std::string enemy_hp = "Enemys HP : " + Printed(param.enemy_hp - 10);
  const std::string warrior_mp = "Warriors MP : " + Printed(param.warrior_mp - 5);
  EXPECT_EQ(TextAt(after, 19, 62, static_cast<int>(enemy_hp.size())), enemy_hp);
  EXPECT_EQ(TextAt(after, 20, 3, static_cast<int>(warrior_mp.size())), warrior_mp);
  EXPECT_EQ(TextRow(after, 25), Framed(2, ""));

  // The move's message, then the enemy's answer on the same row.
  std::size_t warrior_message = run.trace.size();
  // The trace's size stands for "not found" in both indices.
  std::size_t enemy_message = run.trace.size();
  for (std::size_t i = 0; i < run.trace.size(); ++i) {
    const TraceLine& line = run.trace[i];
    if (line.Get("ev") != "text" || line.Get("row") != "25") continue;
    if (line.Get("text") == "Warrior used : Arrow strike") {
      warrior_message = i;
      EXPECT_EQ(line.Get("col"), "3");
      EXPECT_EQ(line.Get("color"), "12");
    } else if (line.Get("text").starts_with("Enemy") && enemy_message == run.trace.size()) {
      enemy_message = i;
    }
  }
  ASSERT_LT(warrior_message, run.trace.size());
  EXPECT_LT(warrior_message, enemy_message);
  // Needed besides the order check, which a missing enemy message would pass, its index being the
  // largest.
  EXPECT_LT(enemy_message, run.trace.size());
}

constexpr std::string_view kRow9 = " 8: Super Load Energy  10 MP";
constexpr std::string_view kRow2 = " 1: Arrow strike   5 MP";
constexpr std::string_view kRow2Long =
    " 1: Arrow strike   5 MP              9: Magic Arrow Strike 40MP";

INSTANTIATE_TEST_SUITE_P(
    Programs, StageProgramRun,
    ::testing::Values(
        ProgramCase{"VANDREL", true, "8", 200, 100, 200, 100, kRow2, ""},
        ProgramCase{"FRAYON2", false, "9", 200, 150, 230, 150, kRow2, kRow9},
        ProgramCase{"FRAYON3", false, "0", 250, 170, 250, 170, kRow2Long, kRow9},
        ProgramCase{"FRAYON4", false, "0", 270, 190, 270, 170, kRow2Long, kRow9},
        ProgramCase{"FRAYON5", false, "a", 300, 200, 300, 200,
                    " 1: Arrow strike   5 MP              9: Magic Arrow Strike  40 MP", kRow9}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) {
      // The name becomes part of the test's name, where GoogleTest accepts only letters, digits
      // and underscores.
      return std::string(info.param.program);
    });

// The first line of `program` with that event and field value; the trace's size if none.
std::size_t IndexOf(const StageRun& run, std::string_view program, std::string_view ev,
                    std::string_view field, std::string_view value) {
  for (std::size_t i = 0; i < run.trace.size(); ++i) {
    const TraceLine& line = run.trace[i];
    if (line.Get("program") == program && line.Get("ev") == ev && line.Get(field) == value) {
      return i;
    }
  }
  return run.trace.size();
}

std::string Keys(std::string_view key, int times) {
  std::string script;
  for (int i = 0; i < times; ++i) script += "key " + std::string(key) + "\n";
  return script;
}

// The number printed first or last at (row, column) by `program`; the status panel prints
// its numbers on their own.
int NumberAt(const StageRun& run, std::string_view program, int row, int column, bool first) {
  // With first set, the search stops at the starting value; otherwise each match replaces the one
  // before and the latest value remains. stoi skips the leading blank and stops at the trailing
  // one, so " 200 " gives 200. -99999 means that nothing was printed there.
  std::string text;
  for (const TraceLine& line : run.trace) {
    if (line.Get("program") == program && line.Get("ev") == "text" && line.Int("row") == row &&
        line.Int("col") == column) {
      text = line.Get("text");
      if (first) break;
    }
  }
  return text.empty() ? -99999 : std::stoi(text);
}

TEST(StageOutcome, TheWinningMoveEndsTheFightAndTheNextStageStartsAfresh) {
  // Lightning bolts while the magic points last, then loads of energy between them: the
  // enemy falls long before the warrior. Keys left over end the victory's pauses and pass
  // to FRAYON2 in the keyboard queue.
  std::string script = "key 1\n" + Keys("2", 10);
  // Each pass is one load (key 4) and two bolts (key 2). With the opening key and the ten bolts
  // the script holds 1 + 10 + 30 = 41 keys.
  for (int i = 0; i < 10; ++i) script += "key 4\nkey 2\nkey 2\n";
  const StageRun run = RunStageProgramHeadless("VANDREL", script);

  EXPECT_LE(NumberAt(run, "VANDREL", 19, 74, false), 0) << "the enemy still stands";
  const std::size_t win = IndexOf(run, "VANDREL", "picture", "file", "win1.gif");
  const std::size_t hand_over = IndexOf(run, "VANDREL", "run", "target", "FRAYON2.EXE");
  // Fatal, because win bounds the loop below and must be a real index.
  ASSERT_LT(win, run.trace.size());
  EXPECT_LT(win, hand_over);
  // An index equal to the trace's size says that the losing picture was not shown.
  EXPECT_EQ(IndexOf(run, "VANDREL", "picture", "file", "lose1.gif"), run.trace.size());
  // No enemy turn after the winning move: its message is the last one of the fight.
  std::size_t last_message = 0;
  for (std::size_t i = 0; i < win; ++i) {
    const TraceLine& line = run.trace[i];
    // Text from column 1 is skipped because the arena's frame rows start there, row 25 among them;
    // messages start further right.
    if (line.Get("ev") == "text" && line.Get("row") == "25" && line.Get("col") != "1") {
      last_message = i;
    }
  }
  EXPECT_TRUE(run.trace[last_message].Get("text").starts_with("Warrior used : "))
      << run.trace[last_message].Get("text");

  // FRAYON2 starts from its own values, whatever VANDREL ended with.
  ASSERT_LT(hand_over + 1, run.trace.size());
  EXPECT_EQ(run.trace[hand_over + 1].Get("program"), "FRAYON2");
  EXPECT_EQ(run.trace[hand_over + 1].Get("ev"), "start");
  EXPECT_EQ(NumberAt(run, "FRAYON2", 19, 17, true), 200);
  EXPECT_EQ(NumberAt(run, "FRAYON2", 20, 17, true), 150);
  EXPECT_EQ(NumberAt(run, "FRAYON2", 19, 74, true), 230);
  EXPECT_EQ(NumberAt(run, "FRAYON2", 20, 74, true), 150);
}

TEST(StageOutcome, AFallenWarriorEndsTheGame) {
  // Loading energy round after round never harms the enemy.
  const StageRun run = RunStageProgramHeadless("FRAYON2", Keys("4", 60));

  EXPECT_LE(NumberAt(run, "FRAYON2", 19, 17, false), 0) << "the warrior still stands";
  // The enemy's last printed HP is still its starting 230.
  EXPECT_EQ(NumberAt(run, "FRAYON2", 19, 74, false), 230);
  EXPECT_LT(IndexOf(run, "FRAYON2", "picture", "file", "lose1.gif"), run.trace.size());
  EXPECT_EQ(IndexOf(run, "FRAYON2", "picture", "file", "win1.gif"), run.trace.size());
  // Asking for "ev" again as the field matches a run line with whatever target, so no program at
  // all was started from here.
  EXPECT_EQ(IndexOf(run, "FRAYON2", "run", "ev", "run"), run.trace.size());
  // Status 0 and not 3 shows that the game ended by itself before the 60 keys ran out.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.trace.back().Get("ev"), "end");
  EXPECT_EQ(run.trace.back().Get("code"), "0");
}

}  // namespace
}  // namespace vandrelmoor::testing
