// SPDX-License-Identifier: GPL-2.0-or-later
// Whole games on the headless host: the stage programs started as the player starts them,
// driven by key scripts, checked through the trace and the screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/stage.h"
#include "tests/game/game_run.h"
#include "tests/game/player.h"
#include "tests/game/png_image.h"
#include "tests/game/trace_log.h"

namespace vandrelmoor::game_test {
namespace {

// The stage programs in hand-over order, from the stage table; the last one's victory is
// the ending.
std::vector<std::string> StagePrograms() {
  std::vector<std::string> programs;
  for (const StageDefinition& stage : kStages) programs.emplace_back(stage.ProgramName);
  return programs;
}

// The tunes' pitches (Hz) in the octaves they sound in.
const std::vector<int> kJingleOctave1 = {220, 131, 147, 165, 147, 220, 131, 147};
// Three octaves above the list before, so about eight times its pitches: 220 becomes 1760, but 131
// becomes 1047 and not 1048, because the pitches are rounded separately. That is why both lists
// are written out.
const std::vector<int> kJingleOctave4 = {1760, 1047, 1175, 1319, 1175, 1760, 1047, 1175};
const std::vector<int> kDefeatOctave1 = {220, 147, 147, 196, 165, 165, 131, 220};
const std::vector<int> kDefeatOctave4 = {1760, 1175, 1175, 1568, 1319, 1319, 1047, 1760};
// Each ending string: nine notes in octave 4, then ">" and five in octave 5.
const std::vector<int> kEndingString = {1760, 1760, 1175, 1319, 1397, 1760, 1047,
                                        1760, 1319, 3520, 2350, 2637, 2794, 3136};

// The order is kept, but the indexes are those of the filtered list; a position found in it must
// not be used on the whole trace.
std::vector<TraceEvent> OfProgram(const std::vector<TraceEvent>& trace,
                                  const std::string& program) {
  std::vector<TraceEvent> out;
  std::copy_if(trace.begin(), trace.end(), std::back_inserter(out),
               [&](const TraceEvent& e) { return e.Program() == program; });
  return out;
}

// Index of the first event at or after `from` with `ev` (and `file`, when given).
std::size_t Find(const std::vector<TraceEvent>& trace, std::size_t from, const std::string& ev,
                 const std::string& file = {}) {
  for (std::size_t i = from; i < trace.size(); ++i) {
    if (trace[i].Ev() == ev && (file.empty() || trace[i].Str("file") == file)) return i;
  }
  // A miss is the size of the trace, which lies after each real index. So a check that an event
  // comes later than another also holds when it does not occur, and a search that starts from a
  // miss is a miss again.
  return trace.size();
}

// The pitches of the tones from `from` up to the next wait, picture or end.
std::vector<int> TonesFrom(const std::vector<TraceEvent>& trace, std::size_t from) {
  std::vector<int> hz;
  // Starts one past `from`, so that the picture event the callers pass does not stop the scan at
  // once. A `from` that was not found gives an empty list.
  for (std::size_t i = from + 1; i < trace.size(); ++i) {
    const std::string ev = trace[i].Ev();
    if (ev == "wait" || ev == "picture" || ev == "end" || ev == "run") break;
    if (ev == "tone") hz.push_back(static_cast<int>(trace[i].Int("hz")));
  }
  return hz;
}

// "file result" of every picture, in order.
std::vector<std::string> Pictures(const std::vector<TraceEvent>& trace) {
  std::vector<std::string> out;
  for (const TraceEvent& e : EventsOf(trace, "picture")) {
    out.push_back(e.Str("file") + " " + e.Str("result"));
  }
  return out;
}

std::vector<long long> WaitSeconds(const std::vector<TraceEvent>& trace) {
  std::vector<long long> out;
  for (const TraceEvent& e : EventsOf(trace, "wait")) out.push_back(e.Int("seconds"));
  return out;
}

// The whole text of the event must match, trailing spaces included; a longer text that contains it
// does not count.
std::size_t CountTexts(const std::vector<TraceEvent>& trace, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(trace.begin(), trace.end(), [&](const auto& e) {
    return e.Ev() == "text" && e.Str("text") == text;
  }));
}

// The menu prints this line once in a pass, so the number of its text events is the number of
// passes.
const std::string kTitleLine = "░░▒▒▓▓██ Vandrelmoor ██▓▓▒▒░░";

// For failure messages: the fights' moves as "VANDREL:4 FRAYON2:1 ", to show how far the game came
// and by which keys.
std::string MovesText(const Player& player) {
  std::string out;
  for (const auto& [program, key] : player.Moves()) out += program + ":" + key + " ";
  return out;
}

TEST(WholeGame, FromTheTitleThroughAWinInEveryStageToTheBlackEnd) {
  GameRun run;
  Player player;
  player.PressAfterPicture("VANDREL", "title.gif", {"2"});
  player.PressAfterPicture("VANDREL", "info.gif", {"1"});
  player.CarryKeyIntoNextProgram("VANDREL", "1");
  const RunResult result = run.Run("VANDREL", player);
  ASSERT_EQ(result.status, 0) << "moves: " << MovesText(player);
  EXPECT_EQ(player.Refusals(), 0);
  const auto& trace = result.trace;

  std::vector<std::string> starts;
  for (const TraceEvent& e : EventsOf(trace, "start")) starts.push_back(e.Program());
  const std::vector<std::string> programs = StagePrograms();
  const std::string& last = programs.back();
  EXPECT_EQ(starts, programs);

  std::vector<std::string> runs;
  for (const TraceEvent& e : EventsOf(trace, "run")) {
    runs.push_back(e.Program() + ">" + e.Str("target"));
  }
  std::vector<std::string> hand_overs;
  for (std::size_t i = 0; i + 1 < programs.size(); ++i) {
    hand_overs.push_back(programs[i] + ">" + programs[i + 1] + ".EXE");
  }
  EXPECT_EQ(runs, hand_overs);
  const auto ends = EventsOf(trace, "end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].Program(), last);
  EXPECT_EQ(ends[0].Int("code"), 0);

  for (const std::string& name : programs) {
    SCOPED_TRACE(name);
    const auto own = OfProgram(trace, name);
    std::vector<std::string> pictures = {"win1.gif shown", "win2.gif shown"};
    if (name == "VANDREL") pictures.insert(pictures.begin(), {"title.gif shown", "info.gif shown"});
    if (name == last) pictures = {"win1.gif shown", "end1.gif shown", "end2.gif shown"};
    EXPECT_EQ(Pictures(own), pictures);

    // The title tune leaves stage 1 in octave 1; the others start in octave 4.
    EXPECT_EQ(TonesFrom(own, Find(own, 0, "picture", "win1.gif")),
              name == "VANDREL" ? kJingleOctave1 : kJingleOctave4);

    // The waits of the pictures, and nothing else but the rounds' waits for a key.
    std::vector<long long> waits = WaitSeconds(own);
    waits.erase(std::remove(waits.begin(), waits.end(), 0), waits.end());
    EXPECT_EQ(waits,
              (name == last ? std::vector<long long>{5, 7, 7} : std::vector<long long>{5, 5}));
  }

  const auto vandrel = OfProgram(trace, "VANDREL");
  EXPECT_EQ(CountTexts(vandrel, kTitleLine), 2u) << "one menu pass before and after the info";
  const auto title_tones = TonesFrom(vandrel, Find(vandrel, 0, "picture", "title.gif"));
  EXPECT_EQ(title_tones.size(), 86u);
  ASSERT_FALSE(title_tones.empty());
  EXPECT_EQ(title_tones.front(), 1760) << "the title tune starts in octave 4";
  EXPECT_EQ(title_tones.back(), 220) << "and ends in octave 1";

  // The "1" that ended the pause after "win2.gif" is the next program's first move.
  const auto frayon2 = OfProgram(trace, "FRAYON2");
  const auto first_move = std::find_if(frayon2.begin(), frayon2.end(), [](const auto& e) {
    return e.Ev() == "text" && e.Str("text").starts_with("Warrior used : ");
  });
  ASSERT_NE(first_move, frayon2.end());
  EXPECT_EQ(first_move->Str("text"), "Warrior used : Arrow strike");

  const auto ending_program = OfProgram(trace, last);
  std::vector<int> ending = kEndingString;
  ending.insert(ending.end(), kEndingString.begin(), kEndingString.end());
  EXPECT_EQ(TonesFrom(ending_program, Find(ending_program, 0, "picture", "end1.gif")), ending);
  const std::size_t end2 = Find(ending_program, 0, "picture", "end2.gif");
  std::size_t scroll_lines = 0;
  for (std::size_t i = end2; i < ending_program.size(); ++i) {
    if (ending_program[i].Ev() == "text") {
      EXPECT_EQ(ending_program[i].Str("text"), "");
      ++scroll_lines;
    }
  }
  EXPECT_EQ(scroll_lines, 70u);

  const auto final_shot = ReadPng(run.Shot("final"));
  ASSERT_TRUE(final_shot.has_value());
  EXPECT_EQ(final_shot->width, 320);
  EXPECT_EQ(final_shot->height, 200);
  EXPECT_TRUE(final_shot->AllBlack()) << "the scroll-out leaves a black screen";
}

// A defeat: the picture and the tune, then the program ends at once with status 0.
struct DefeatCase {
  const char* program;
  const char* script_head;  // what comes before the rounds
  // The octave depends on where the run starts: the title tune leaves it at 1, while a later stage
  // started by itself begins at 4.
  std::vector<int> tune;
  // GoogleTest finds this by its name and prints the program in messages in place of the
  // parameter's bytes.
  friend void PrintTo(const DefeatCase& c, std::ostream* os) { *os << c.program; }
};

class DefeatTest : public ::testing::TestWithParam<DefeatCase> {};

TEST_P(DefeatTest, LoseOnePictureOneTuneNoWait) {
  const DefeatCase& c = GetParam();
  // Loading energy round after round lets the enemy wear the warrior down.
  std::string script = c.script_head;
  // 400 is an upper bound, not a count of rounds: the program may end with keys left over. Were
  // there too few, the run would end with status 3 for an exhausted script and fail the check
  // below.
  for (int round = 0; round < 400; ++round) script += "key 4\n";
  GameRun run;
  const RunResult result = run.Run(c.program, script);
  ASSERT_EQ(result.status, 0);
  const auto& trace = result.trace;
  const std::size_t lose = Find(trace, 0, "picture", "lose1.gif");
  ASSERT_LT(lose, trace.size());
  EXPECT_EQ(trace[lose].Str("result"), "shown");
  EXPECT_EQ(TonesFrom(trace, lose), c.tune);
  // Nothing found gives the size of the trace, so equality means that no wait follows the picture.
  EXPECT_EQ(Find(trace, lose, "wait"), trace.size()) << "no pause after a defeat";
  EXPECT_EQ(Find(trace, lose, "run"), trace.size());
  EXPECT_EQ(trace.back().Ev(), "end");
  EXPECT_EQ(trace.back().Int("code"), 0);
}

// The first stage needs a key to get past the title and into the fight; the second one starts with
// its rounds.
INSTANTIATE_TEST_SUITE_P(Stages, DefeatTest,
                         ::testing::Values(DefeatCase{"VANDREL", "key 1\n", kDefeatOctave1},
                                           DefeatCase{"FRAYON2", "", kDefeatOctave4}),
                         [](const auto& info) { return std::string(info.param.program); });

// The keys of the title and the info picture stay queued for the menu's passes.
struct MenuKeyCase {
  const char* name;
  const char* script;
  int passes;  // menu passes drawn; 0: at least two, not counted
  int infos;   // times "info.gif" was shown
  bool fight;  // the fight's first round was reached (the script then runs dry)
  friend void PrintTo(const MenuKeyCase& c, std::ostream* os) { *os << c.name; }
};

class MenuKeyTest : public ::testing::TestWithParam<MenuKeyCase> {};

TEST_P(MenuKeyTest, TheQueuedKeyChoosesAtTheNextPass) {
  const MenuKeyCase& c = GetParam();
  GameRun run;
  const RunResult result = run.Run("VANDREL", c.script);
  const auto& trace = result.trace;
  // Key 3 leaves the menu with status 0. A case that reaches the fight has no keys left for it,
  // and the exhausted script gives status 3.
  EXPECT_EQ(result.status, c.fight ? 3 : 0);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back().Ev(), "end");

  // The first wait after the title picture. Should the picture be missing, both searches give the
  // size of the trace and the next line stops the test.
  const std::size_t title_wait = Find(trace, Find(trace, 0, "picture", "title.gif"), "wait");
  ASSERT_LT(title_wait, trace.size());
  EXPECT_EQ(trace[title_wait].Int("seconds"), 0);
  // Holds for the case that presses a key during the tune as well: the key does not cut the tune
  // short.
  EXPECT_EQ(TonesFrom(trace, Find(trace, 0, "picture", "title.gif")).size(), 86u)
      << "the whole title tune sounds before the wait";

  const std::size_t passes = CountTexts(trace, kTitleLine);
  if (c.passes > 0) {
    EXPECT_EQ(passes, static_cast<std::size_t>(c.passes));
  } else {
    EXPECT_GE(passes, 2u);
  }
  std::size_t infos = 0;
  for (const auto& picture : Pictures(trace)) infos += picture.starts_with("info.gif") ? 1 : 0;
  EXPECT_EQ(infos, static_cast<std::size_t>(c.infos));
  // Compares two truth values, so the fight's text must appear in the cases that fight and be
  // absent in the others.
  EXPECT_EQ(CountTexts(trace, "Warriors HP : ") > 0, c.fight);
  if (c.fight) {
    // The exhausted input is logged right before the end. The index is valid, as the title picture
    // and its wait were found above.
    EXPECT_EQ(trace[trace.size() - 2].Ev(), "input-exhausted");
  }
}

// For "key 2, key 1" the first pass takes the 2 and shows the info picture, and the second takes
// the 1 and starts the fight: two passes, one info. For "2, 2, 3" the first two passes show it and
// the third exits: three passes, two infos.
INSTANTIATE_TEST_SUITE_P(
    Opening, MenuKeyTest,
    ::testing::Values(MenuKeyCase{"OneOnTheTitleStartsTheFight", "key 1\n", 1, 0, true},
                      MenuKeyCase{"ThreeDuringTheTuneExits", "after 500 key 3\nkey Space\n", 1, 0,
                                  false},
                      MenuKeyCase{"OneOnTheInfoStartsTheFight", "key 2\nkey 1\n", 2, 1, true},
                      MenuKeyCase{"TwoOnTheInfoShowsItAgain", "key 2\nkey 2\nkey 3\n", 3, 2, false},
                      MenuKeyCase{"OtherKeysChangeNothing",
                                  "key a\nkey F1\nkey Left\nkey Enter\nkey Esc\nkey Shift\nkey 3\n",
                                  0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels where two screenshots of the same size differ: {first y, last y, count}.
struct Difference {
  // Both rows stay -1 when the images are equal, which keeps "no difference" apart from a
  // difference in row 0.
  int first_y = -1;
  int last_y = -1;
  int count = 0;
};
// `b` is read at offsets computed from the size of `a`, so both images must have the same size;
// the callers compare widths first.
Difference Compare(const RgbImage& a, const RgbImage& b) {
  Difference d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      // Three bytes a pixel, row after row: at width 320 the pixel x = 5, y = 2 starts at (2 * 320
      // + 5) * 3 = 1935.
      const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 3;
      if (!std::equal(a.rgb.begin() + at, a.rgb.begin() + at + 3, b.rgb.begin() + at)) {
        if (d.first_y < 0) d.first_y = y;
        // Rows are visited from top to bottom, so the last one stored is the lowest that differs.
        d.last_y = y;
        ++d.count;
      }
    }
  }
  return d;
}

// Without title.gif the viewer's message stands in the frame the program started with,
// before any mode is chosen: the screenshot shows it as the window does, at 640 x 480.
TEST(Title, AMissingTitlePictureLeavesItsMessageInTheShotBeforeAnyMode) {
  GameRun run;
  run.SetFolder(run.CopyOfGameFolder({"title.gif"}));
  // The shot comes before the key in the script, so it is taken while the message still stands and
  // the menu has not drawn over it.
  const RunResult result = run.Run("VANDREL", "shot title\nkey 3\n");
  EXPECT_EQ(result.status, 0);
  const auto& trace = result.trace;
  const std::size_t picture = Find(trace, 0, "picture", "title.gif");
  ASSERT_LT(picture, trace.size());
  EXPECT_EQ(trace[picture].Str("result"), "missing");
  const std::size_t message = Find(trace, 0, "text");
  ASSERT_LT(message, picture);
  EXPECT_EQ(trace[message].Str("text"), "File Not Found");
  // Also holds when no mode event follows, because a miss counts as the end of the trace.
  EXPECT_LT(Find(trace, 0, "wait"), Find(trace, 0, "mode")) << "no mode before the title's wait";

  const auto shot = ReadPng(run.Shot("title"));
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 640);
  ASSERT_EQ(shot->height, 480);
  // Ink only in the first 14 cells of the first 8 x 16 text row.
  int inked = 0;
  // "File Not Found" has 14 characters, so its ink must lie within 112 x 16 pixels. A pixel that
  // is not pure black counts as ink, and one outside that box as stray.
  int stray = 0;
  for (int y = 0; y < shot->height; ++y) {
    for (int x = 0; x < shot->width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * 640 + x) * 3;
      if (shot->rgb[at] == 0 && shot->rgb[at + 1] == 0 && shot->rgb[at + 2] == 0) continue;
      (y < 16 && x < 14 * 8 ? inked : stray) += 1;
    }
  }
  // A low bound that asks for visible text without tying the test to the exact shapes of the
  // letters.
  EXPECT_GT(inked, 50);
  EXPECT_EQ(stray, 0);
}

TEST(Outcome, MissingWin2ShowsTheMessageOverWin1AndHandsOverAfterThePause) {
  GameRun run;
  run.SetFolder(run.CopyOfGameFolder({"win2.gif"}));
  Player player;
  player.ShotAfterPicture("FRAYON2", "win1.gif", "win1");
  player.ShotAfterPicture("FRAYON2", "win2.gif", "message");
  // With the input closed no later key can shorten the pause after the picture, so its full length
  // can be measured below.
  player.EndInputAfterPicture("FRAYON2", "win2.gif");
  const RunResult result = run.Run("FRAYON2", player);
  // The next program starts and finds the script at its end at its first round.
  EXPECT_EQ(result.status, 3) << "moves: " << MovesText(player);
  const auto& trace = result.trace;

  const std::size_t win1 = Find(trace, 0, "picture", "win1.gif");
  const std::size_t win2 = Find(trace, win1, "picture", "win2.gif");
  ASSERT_LT(win2, trace.size());
  EXPECT_EQ(trace[win1].Str("result"), "shown");
  EXPECT_EQ(trace[win2].Str("result"), "missing");
  const std::size_t message = Find(trace, win1, "text");
  EXPECT_LT(message, win2) << "the viewer reports the missing file on the screen";
  const std::size_t pause = Find(trace, win2, "wait");
  const std::size_t hand_over = Find(trace, win2, "run");
  ASSERT_LT(hand_over, trace.size());
  EXPECT_LT(pause, hand_over);
  EXPECT_EQ(trace[pause].Int("seconds"), 5);
  // The trace counts time in milliseconds and the pause in seconds, so 5 seconds are 5000.
  EXPECT_GE(trace[hand_over].Int("t") - trace[pause].Int("t"), 5000) << "the pause runs out";
  EXPECT_EQ(trace[hand_over].Str("target"), "FRAYON3.EXE");
  EXPECT_GT(Find(trace, win1, "mode"), hand_over)
      << "the picture screen stays from win1.gif to the hand-over";
  EXPECT_EQ(trace[Find(trace, hand_over, "start")].Program(), "FRAYON3");

  // The message stands on the first text row over the picture, which is otherwise whole.
  const auto before = ReadPng(run.Shot("win1"));
  const auto after = ReadPng(run.Shot("message"));
  ASSERT_TRUE(before && after);
  ASSERT_EQ(before->width, 320);
  ASSERT_EQ(after->width, 320);
  EXPECT_FALSE(before->AllBlack());
  const Difference d = Compare(*before, *after);
  EXPECT_GT(d.count, 0);
  EXPECT_EQ(d.first_y, 0);
  // Rows 0 to 7 are the first text row of the 200-line screen; a difference further down would
  // mean that the message had damaged the picture.
  EXPECT_LE(d.last_y, 7);
}

TEST(Outcome, MissingNextProgramIsReportedOnScreenAndEndsWithStatusOne) {
  GameRun run;
  run.SetFolder(run.CopyOfGameFolder({"FRAYON5"}));
  Player player;
  player.ShotAfterPicture("FRAYON4", "win2.gif", "before");
  const RunResult result = run.Run("FRAYON4", player);
  EXPECT_EQ(result.status, 1) << "moves: " << MovesText(player);
  const auto& trace = result.trace;
  // The hand-over is logged before it is known to fail, so "run" is there although no program
  // starts after it.
  const std::size_t hand_over = Find(trace, 0, "run");
  ASSERT_LT(hand_over, trace.size());
  EXPECT_EQ(trace[hand_over].Str("target"), "FRAYON5.EXE");
  EXPECT_LT(Find(trace, hand_over, "text"), trace.size()) << "the report is printed";
  EXPECT_EQ(Find(trace, hand_over, "start"), trace.size());
  ASSERT_EQ(trace.back().Ev(), "end");
  // A failed hand-over ends the calling program itself, so here "end" follows "run", with the same
  // code as the exit status.
  EXPECT_EQ(trace.back().Int("code"), 1);

  // Taken after the second win picture and before the hand-over, so what differs in the final shot
  // came later, the report among it.
  const auto before = ReadPng(run.Shot("before"));
  const auto final_shot = ReadPng(run.Shot("final"));
  ASSERT_TRUE(before && final_shot);
  ASSERT_EQ(before->width, final_shot->width);
  EXPECT_GT(Compare(*before, *final_shot).count, 0) << "the report shows on the screen";
}

}  // namespace
}  // namespace vandrelmoor::game_test
