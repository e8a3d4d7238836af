// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/font_cp437.h"
#include "console/music.h"
#include "console/palette.h"
#include "console/trace.h"
#include "tests/support/test_host.h"

namespace vandrelmoor {
namespace {

using testing::TestHost;

// Drives the Console against scripted hosts and reads the outcome back through pixels, cursor,
// palette, key queue, random state and trace file. The host's clock is simulated, so waits of
// seconds can be compared to the microsecond. Most tests share the fixture's host and console;
// those that need another start time, inherited keys or a trace build their own pair, with the
// host set up first. The end of a program arrives as a ProgramEnded exception, which the tests
// catch to read the exit status. The last part swaps in a host that compares successive frames
// with the rows the console says it drew.
std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class ConsoleTest : public ::testing::Test {
 protected:
  // Must stay declared before console_: members are built in this order, and the console is built
  // on the host.
  TestHost host_;
  // The second argument is the trace; nullptr runs without one.
  Console console_{host_, nullptr};
};

// --- Printing ----------------------------------------------------------------------

struct PrintCase {
  const char* name;
  int row;
  int column;
  std::string text;
  bool line_end;
  int end_row;
  // 81 means that the row is full and the step to the next row is still pending.
  int end_column;
};

TEST_F(ConsoleTest, PrintingMovesTheCursorAsThePcDoes) {
  // A text that does not fit in the rest of its row moves down whole: at column 75 only six cells
  // are left, so ten characters go to row 5 and end at column 11. Only a text begun at column 1 is
  // split, 85 characters filling row 2 and leaving five on row 3. A line end uses up a pending
  // wrap instead of adding a second row, so a full row ends on row 2 and not on row 3.
  const std::vector<PrintCase> cases = {
      {"full row with line end advances one row", 1, 1, Repeat("\xDB", 80), true, 2, 1},
      {"full row without line end leaves a pending wrap", 1, 1, Repeat("\xDB", 80), false, 1, 81},
      {"ten characters at column 75 start the next row", 4, 75, "0123456789", false, 5, 11},
      {"text that fits exactly stays on the row", 4, 71, "0123456789", false, 4, 81},
      {"line end alone goes to column 1 of the next row", 7, 30, "", true, 8, 1},
      {"empty text without line end changes nothing", 7, 30, "", false, 7, 30},
      {"a long text at column 1 wraps inside itself", 2, 1, Repeat("x", 85), false, 3, 6},
  };
  console_.SetScreenMode(ScreenMode::ArenaMode);
  for (const PrintCase& c : cases) {
    console_.LocateText(c.row, c.column);
    console_.PrintText(c.text, c.line_end);
    EXPECT_EQ(console_.CursorRow(), c.end_row) << c.name;
    EXPECT_EQ(console_.CursorColumn(), c.end_column) << c.name;
  }
}

TEST_F(ConsoleTest, ThePendingWrapIsTakenByTheNextCharacter) {
  console_.SetScreenMode(ScreenMode::ArenaMode);
  console_.LocateText(3, 1);
  // Leaves the cursor at row 3, column 81. The next character takes the wrap first, lands in
  // column 1 of row 4 and leaves the cursor in column 2.
  console_.PrintText(Repeat("\xDB", 80), false);
  console_.PrintText("A", false);
  EXPECT_EQ(console_.CursorRow(), 4);
  EXPECT_EQ(console_.CursorColumn(), 2);
  // "A" landed at row 4, column 1: its cell is no longer blank.
  bool inked = false;
  // Arena cells are 8 by 16 pixels, so text row 4 covers y from 48 to 63. Colour 15 is the text
  // colour a switch of mode sets.
  for (int y = 48; y < 64; ++y) {
    for (int x = 0; x < 8; ++x) inked = inked || console_.PixelAt(x, y) == 15;
  }
  EXPECT_TRUE(inked);
}

TEST_F(ConsoleTest, PrintNumberHasASignPlaceAndATrailingBlank) {
  struct Case {
    std::int16_t value;
    int start_column;
    int end_column;
  };
  // 0 is " 0 " (three cells); 100 at column 76 is " 100 " and ends in column 80;
  // -3 is "-3 "; the widest, -32768, is seven cells.
  const std::vector<Case> cases = {
      {0, 10, 13}, {100, 76, 81}, {-3, 10, 13}, {-32768, 10, 17}, {85, 10, 14}};
  console_.SetScreenMode(ScreenMode::ArenaMode);
  for (const Case& c : cases) {
    console_.LocateText(5, c.start_column);
    console_.PrintNumber(c.value, false);
    // The number that ends in column 80 must leave its wrap pending, trailing blank included, and
    // not move to row 6.
    EXPECT_EQ(console_.CursorRow(), 5) << c.value;
    EXPECT_EQ(console_.CursorColumn(), c.end_column) << c.value;
  }
}

TEST_F(ConsoleTest, TextDrawsInkInTheColourAndClearsTheRestOfTheCell) {
  console_.SetScreenMode(ScreenMode::ArenaMode);
  // A ground of colour 4 tells a blank that erases, which leaves 0, from one that draws nothing,
  // which would leave 4.
  console_.FillBox(0, 0, 639, 479, 4);
  console_.SetTextColor(11);
  console_.LocateText(1, 1);
  console_.PrintText("\xDB ", false);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(console_.PixelAt(x, y), 11) << x << "," << y;     // full block
      EXPECT_EQ(console_.PixelAt(8 + x, y), 0) << x << "," << y;  // a blank erases
    }
  }
  // The first pixel of the third cell, which no character touched.
  EXPECT_EQ(console_.PixelAt(16, 0), 4);
}

TEST_F(ConsoleTest, LineEndOnTheWindowsBottomRowScrollsItAndKeepsTheLastRow) {
  struct Case {
    ScreenMode mode;
    int window_bottom;
    int cell_height;
  };
  // In both modes the scrolling window stops one text row above the bottom of the screen: rows 1
  // to 24 of 25 with 8-pixel cells, and rows 1 to 29 of 30 with 16-pixel cells.
  for (const Case c : {Case{ScreenMode::PictureMode, 24, 8}, Case{ScreenMode::ArenaMode, 29, 16}}) {
    TestHost host;
    Console console(host, nullptr);
    console.SetScreenMode(c.mode);
    const int width = c.mode == ScreenMode::PictureMode ? 320 : 640;
    // Mark the first pixel row of text rows 2 and of the last row.
    console.FillBox(0, c.cell_height, width - 1, c.cell_height, 7);
    // Text rows count from 1, so window_bottom * cell_height is the first pixel row below the
    // window: 24 * 8 = 192, or 29 * 16 = 464.
    console.FillBox(0, c.window_bottom * c.cell_height, width - 1, c.window_bottom * c.cell_height,
                    9);
    // Starts at column 5 so that ending in column 1 shows the line end did reset the column.
    console.LocateText(c.window_bottom, 5);
    console.PrintText("", true);
    EXPECT_EQ(console.CursorRow(), c.window_bottom);
    EXPECT_EQ(console.CursorColumn(), 1);
    EXPECT_EQ(console.PixelAt(3, 0), 7) << "row 2 moved up to row 1";
    // The mark must have moved, not been copied: the blank row below it has taken its place.
    EXPECT_EQ(console.PixelAt(3, c.cell_height), 0);
    EXPECT_EQ(console.PixelAt(3, c.window_bottom * c.cell_height), 9) << "last row stays";
  }
}

// --- Drawing -----------------------------------------------------------------------

TEST_F(ConsoleTest, FillBoxTakesCornersInEitherOrderAndClips) {
  console_.SetScreenMode(ScreenMode::ArenaMode);
  // Both corners belong to the box, whichever comes first: it covers x from 620 to 627 and y from
  // 350 to 357.
  console_.FillBox(627, 350, 620, 357, 9);
  EXPECT_EQ(console_.PixelAt(619, 353), 0);
  EXPECT_EQ(console_.PixelAt(620, 350), 9);
  EXPECT_EQ(console_.PixelAt(627, 357), 9);
  EXPECT_EQ(console_.PixelAt(628, 357), 0);
  EXPECT_EQ(console_.PixelAt(624, 358), 0);

  // The far corner lies one pixel outside the 640 by 480 screen and is cut off, while row 0 and
  // column 0 stay as they were.
  console_.FillBox(1, 1, 640, 480, 14);
  EXPECT_EQ(console_.PixelAt(0, 0), 0);
  EXPECT_EQ(console_.PixelAt(0, 200), 0);
  EXPECT_EQ(console_.PixelAt(300, 0), 0);
  EXPECT_EQ(console_.PixelAt(1, 1), 14);
  EXPECT_EQ(console_.PixelAt(639, 479), 14);

  console_.FillBox(-50, 470, 5, 900, 2);  // mostly off the screen
  EXPECT_EQ(console_.PixelAt(0, 479), 2);
  EXPECT_EQ(console_.PixelAt(5, 470), 2);
  EXPECT_EQ(console_.PixelAt(6, 470), 14);
}

TEST_F(ConsoleTest, CircleIsRoundAndClipped) {
  console_.SetScreenMode(ScreenMode::ArenaMode);
  console_.DrawCircle(320, 200, 9.0F, 10);
  for (auto [x, y] : {std::pair{329, 200}, {311, 200}, {320, 209}, {320, 191}}) {
    EXPECT_EQ(console_.PixelAt(x, y), 10) << x << "," << y;
  }
  EXPECT_EQ(console_.PixelAt(320, 200), 0) << "an outline, not a disc";
  console_.DrawCircle(2, 2, 30.0F, 3);  // mostly off the screen: must not write outside
  EXPECT_EQ(console_.PixelAt(32, 2), 3);
}

TEST_F(ConsoleTest, SpriteRoundTripReplacesEveryPixelBlackIncluded) {
  console_.SetScreenMode(ScreenMode::ArenaMode);
  // The colour is i % 16, so the diagonal itself turns black at 16, and black is copied there as
  // well.
  for (int i = 1; i <= 30; ++i) console_.PlotPixel(i, i, i % 16);
  const SpriteImage sprite = console_.CaptureSprite(30, 30, 1, 1);
  ASSERT_EQ(sprite.width, 30);
  ASSERT_EQ(sprite.height, 30);
  // Lays a coloured ground under the sprite. If black pixels were treated as see-through, 12 would
  // show wherever x and y differ.
  console_.FillBox(100, 100, 140, 140, 12);
  console_.PutSprite(100, 100, sprite);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // Sprite pixel (x, x) came from screen pixel (x + 1, x + 1), hence the colour (x + 1) % 16.
      EXPECT_EQ(console_.PixelAt(100 + x, 100 + y), x == y ? (x + 1) % 16 : 0);
    }
  }
  // The sprite covers 100 to 129 on both axes, so this is the first diagonal pixel past it.
  EXPECT_EQ(console_.PixelAt(130, 130), 12);
}

// --- Modes and palettes -------------------------------------------------------------

TEST_F(ConsoleTest, SettingTheModeInForceChangesNothing) {
  console_.SetScreenMode(ScreenMode::ArenaMode);
  console_.SetTextColor(4);
  console_.LocateText(12, 40);
  console_.FillBox(10, 10, 20, 20, 5);
  // A real switch would clear the screen, put the cursor at 1, 1 and set the text colour to 15.
  // Asking again for the mode in force must do none of that.
  console_.SetScreenMode(ScreenMode::ArenaMode);
  EXPECT_EQ(console_.PixelAt(15, 15), 5);
  EXPECT_EQ(console_.CursorRow(), 12);
  EXPECT_EQ(console_.CursorColumn(), 40);
  EXPECT_EQ(console_.TextColor(), 4);
}

TEST_F(ConsoleTest, SwitchingModesClearsLoadsThePaletteAndResetsCursorAndColour) {
  console_.SetScreenMode(ScreenMode::PictureMode);
  console_.SetDacColor(3, 1, 2, 3);
  // A picture byte's offset is 320 * y + x, so this is the last pixel of the 320 by 200 screen.
  console_.WritePictureByte(320 * 199 + 319, 200);
  console_.SetTextColor(40);
  console_.LocateText(10, 10);
  EXPECT_EQ(console_.Frame().width, 320);
  EXPECT_EQ(console_.PixelAt(319, 199), 200);

  console_.SetScreenMode(ScreenMode::ArenaMode);
  EXPECT_EQ(console_.Frame().width, 640);
  // This point also lies inside the wider screen, so it shows that the old picture is gone.
  EXPECT_EQ(console_.PixelAt(319, 199), 0);
  // Entry 3 was set to 1, 2, 3 above; the arena's own value shows that the palette was loaded anew
  // and not carried over.
  EXPECT_EQ(console_.CurrentPalette()[3], (Rgb6{0, 42, 42}));
  EXPECT_EQ(console_.CursorRow(), 1);
  EXPECT_EQ(console_.CursorColumn(), 1);
  EXPECT_EQ(console_.TextColor(), 15);
}

TEST_F(ConsoleTest, ClearScreenKeepsPaletteAndColour) {
  console_.SetScreenMode(ScreenMode::PictureMode);
  console_.SetDacColor(7, 9, 9, 9);
  console_.SetTextColor(3);
  console_.LocateText(5, 5);
  console_.WritePictureByte(100, 7);
  console_.ClearScreen();
  EXPECT_EQ(console_.PixelAt(100, 0), 0);
  EXPECT_EQ(console_.CurrentPalette()[7], (Rgb6{9, 9, 9}));
  EXPECT_EQ(console_.TextColor(), 3);
  EXPECT_EQ(console_.CursorRow(), 1);
}

TEST(PaletteTest, DefaultPicturePaletteMatchesTheBios) {
  const Palette& p = PicturePalette();
  struct Case {
    int index;
    Rgb6 rgb;
  };
  // Each component runs from 0 to 63. The samples touch the greys from 16 to 31, the hue ring that
  // starts at 32 and passes magenta, red, yellow, green and cyan every four entries, paler and
  // darker rings after it, and the black entries at the end.
  const std::vector<Case> cases = {
      {6, {42, 21, 0}},    {8, {21, 21, 21}},  {15, {63, 63, 63}},  {16, {0, 0, 0}},
      {17, {5, 5, 5}},     {31, {63, 63, 63}}, {32, {0, 0, 63}},    {33, {16, 0, 63}},
      {36, {63, 0, 63}},   {40, {63, 0, 0}},   {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}},  {56, {31, 31, 63}},  {104, {0, 0, 28}},
      {128, {14, 14, 28}}, {200, {8, 8, 16}},  {247, {11, 12, 16}}, {248, {0, 0, 0}},
      {255, {0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(p[c.index], c.rgb) << c.index;
  EXPECT_EQ(ArenaPalette()[12], (Rgb6{63, 21, 21}));
}

// --- Keyboard ----------------------------------------------------------------------

TEST_F(ConsoleTest, AQueuedKeyDoesNotEndTheWaitTheNextPressDoesAndBothStayQueued) {
  host_.PressAt(0, "a");
  console_.DelayCount(10);  // "a" arrives before the wait begins
  host_.PressAt(2'000'000, "b");
  // 0 sets no time limit. The wait needs a fresh press, so the queued "a" does not end it, and the
  // "b" that does is left in the queue for ReadKey.
  console_.WaitForKey(0);
  EXPECT_EQ(host_.Now(), 2'000'000);
  EXPECT_EQ(console_.ReadKey(), "a");
  EXPECT_EQ(console_.ReadKey(), "b");
  EXPECT_EQ(console_.QueuedKeyCount(), 0U);
}

TEST_F(ConsoleTest, APressTheHostHasNotHandedOverYetStillCountsAsMadeBeforeTheWait) {
  host_.PressAt(0, "a");  // pressed while the game drew, before the wait began
  host_.PressAt(2'000'000, "b");
  // The host hands "a" over only during this wait, yet it was pressed at time 0. The wait has to
  // go by the time of the press, so it queues "a" and runs on until "b" at two seconds.
  console_.WaitForKey(0);
  EXPECT_EQ(host_.Now(), 2'000'000);
  EXPECT_EQ(console_.QueuedKeyCount(), 2U);
}

TEST_F(ConsoleTest, ATuneStartsWhereTheClockIsNotWhereTheTimelineLagged) {
  host_.SetNow(30'000);  // drawing left the timeline 30 ms behind the clock
  PlayMusic(console_, "a20");
  ASSERT_FALSE(host_.Sounds().empty());
  EXPECT_EQ(host_.Sounds().front().start_us, 30'000);
  // The note takes 100 ms, from 30,000 to 130,000. Counted from the lagging timeline it would have
  // ended at 100,000.
  EXPECT_EQ(host_.Now(), 130'000);
}

TEST_F(ConsoleTest, WaitForKeyEndsAtItsLimitWithoutAKey) {
  // A key beyond the limit keeps the script from running dry, so what ends the wait is its three
  // seconds.
  host_.PressAt(10'000'000, "x");
  const std::int64_t start = host_.Now();
  console_.WaitForKey(3);
  EXPECT_EQ(host_.Now() - start, 3'000'000);
  EXPECT_EQ(console_.QueuedKeyCount(), 0U);
}

TEST_F(ConsoleTest, ModifiersWakeTheWaitAndQueueNothing) {
  // Shift has to end the wait although it queues nothing. Otherwise nothing would be left to wake
  // it, and a ProgramEnded would fail the test.
  host_.PressWhenIdle("Shift");
  console_.WaitForKey(0);
  EXPECT_EQ(console_.QueuedKeyCount(), 0U);
}

TEST_F(ConsoleTest, ExtendedKeysReadAsZeroAndTheScanCode) {
  host_.PressAt(0, "Left");
  host_.PressAt(0, "F10");
  console_.DelayCount(1);
  // The length has to be given, because a literal that begins with a zero byte would otherwise
  // make an empty string. 'K' is 75, the scan code of Left, and 'D' is 68, that of F10.
  EXPECT_EQ(console_.ReadKey(), std::string("\0K", 2));
  EXPECT_EQ(console_.ReadKey(), std::string("\0D", 2));
}

TEST_F(ConsoleTest, TheQueueKeepsFifteenKeysAndDropsTheRest) {
  // Both the delay and the last ReadKey go on after the scripted keys are used up, which must not
  // end the program in this test.
  host_.StopWhenExhausted(false);
  for (int i = 0; i < 10'000; ++i)
    host_.PressAt(i, std::string(1, static_cast<char>('a' + i % 26)));
  // One count is one microsecond on the timeline, so 20,000 counts outlast the last press at
  // 9,999.
  console_.DelayCount(20'000);
  EXPECT_EQ(console_.QueuedKeyCount(), 15U);
  std::string read;
  // ReadKey returns an empty string once the queue is empty, which ends the loop. What is left are
  // the oldest fifteen keys; later presses never push earlier ones out.
  for (std::string key = console_.ReadKey(); !key.empty(); key = console_.ReadKey()) read += key;
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST_F(ConsoleTest, ReadKeyOnAnEmptyQueueLetsTheIdleSlicePassAndReturnsNothing) {
  host_.StopWhenExhausted(false);
  const std::int64_t start = host_.Now();
  EXPECT_EQ(console_.ReadKey(), "");
  // Each empty read costs some time, so a program that polls for a key moves the clock on instead
  // of standing still.
  EXPECT_EQ(host_.Now() - start, Console::kIdleSliceUs);
}

TEST_F(ConsoleTest, AnIdlePointWithNothingLeftToWakeItEndsTheProgramWithStatus3) {
  try {
    // No key is scripted and no limit is set, so nothing could ever end this wait.
    console_.WaitForKey(0);
    FAIL() << "the wait should have ended the program";
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 3);
  }
}

TEST(ProgramEndTest, OnlyAScreenMeantToBeSeenIsHeldWithTheTraceWrittenUpToItsEnd) {
  struct Case {
    LastScreen last;
    int held;
  };
  for (const Case& c : {Case{LastScreen::Goes, 0}, Case{LastScreen::Stays, 1}}) {
    SCOPED_TRACE(c.held);
    const std::string path = ::testing::TempDir() + "program_end_" + std::to_string(c.held);
    // A file left by an earlier run must not be mistaken for this one's trace.
    std::remove(path.c_str());
    TestHost host;
    Trace trace(path, "FRAYON5");
    Console console(host, &trace);
    trace.Start(host.Now());
    console.PrintText("The end", true);
    std::string trace_while_held;
    // Runs while the last screen is held and reads the file through a stream of its own, so it
    // sees just what the trace has already written out. With LastScreen::Goes it is not called.
    host.OnHoldLastScreen([&] {
      std::ifstream file(path);
      trace_while_held.assign(std::istreambuf_iterator<char>(file), {});
    });
    try {
      console.EndProgram(c.last);
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 0);
    }
    EXPECT_EQ(host.HeldLastScreens(), c.held);
    if (c.held > 0) {
      // Everything the program did is out; the end comes with the hold's end (a stop
      // signal during it is the program's end).
      EXPECT_NE(trace_while_held.find("The end"), std::string::npos) << trace_while_held;
      EXPECT_EQ(trace_while_held.find("\"ev\":\"end\""), std::string::npos) << trace_while_held;
    }
  }
}

// Whatever ends the program, its end line says the status it exits with: a stop signal
// while the last screen is held (the defeat in the window), an output the host lost.
TEST(ProgramEndTest, TheEndLineSaysTheExitStatus) {
  struct Case {
    const char* what;
    LastScreen last;
    int signal_during_hold;
    bool output_lost;
    int status;
  };
  // The status is 128 plus the signal when one arrives during the hold, so 143 for SIGTERM; 4 when
  // output was lost, whether or not the screen is held; and 0 otherwise.
  for (const Case& c :
       {Case{"SIGTERM while the last screen is held", LastScreen::Stays, SIGTERM, false,
             128 + SIGTERM},
        Case{"a screenshot lost", LastScreen::Goes, 0, true, 4},
        Case{"a screenshot lost, the last screen held", LastScreen::Stays, 0, true, 4},
        Case{"nothing lost", LastScreen::Stays, 0, false, 0}}) {
    SCOPED_TRACE(c.what);
    const std::string path = ::testing::TempDir() + "end_line_" + std::to_string(c.status);
    // Both cases with status 4 use the same file name, so the first one's trace has to go before
    // the second runs.
    std::remove(path.c_str());
    TestHost host;
    host.SetOutputLost(c.output_lost);
    Trace trace(path, "FRAYON5");
    Console console(host, &trace);
    // A request of 0 means no stop, so the cases without a signal can share this callback.
    host.OnHoldLastScreen([&] { host.SetStopRequest(c.signal_during_hold); });
    // No case expects -1, so an EndProgram that returned without throwing would be noticed.
    int status = -1;
    try {
      console.EndProgram(c.last);
    } catch (const ProgramEnded& ended) {
      status = ended.status;
      EXPECT_EQ(ended.signal, c.signal_during_hold);
    }
    EXPECT_EQ(status, c.status);
    std::ifstream file(path);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    // The end line has to be the last thing in the file, with nothing written after it.
    EXPECT_TRUE(text.ends_with("\"ev\":\"end\",\"code\":" + std::to_string(c.status) + "}\n"))
        << text;
  }
}

TEST_F(ConsoleTest, KeysLeftByThePreviousProgramAreQueuedFirst) {
  TestHost host;
  // A press with character 0 reads as a zero byte and its scan code: 72 is 'H', the code of Up.
  // The test needs its own console, since the fixture's is built before the test body can set any
  // keys.
  host.SetInheritedKeys({KeyPress{'7', 8, true, "7"}, KeyPress{0, 72, true, "Up"}});
  Console console(host, nullptr);
  EXPECT_EQ(console.ReadKey(), "7");
  EXPECT_EQ(console.ReadKey(), std::string("\0H", 2));
}

TEST_F(ConsoleTest, RunProgramHandsTheQueuedKeysOverAndReportsAFailure) {
  host_.PressAt(0, "9");
  // Lets the host deliver the key, so that it is waiting in the console's queue when the program
  // is handed over.
  console_.DelayCount(1);
  // Exec's result is the reason for a failure. With a reason set, RunProgram prints a report and
  // ends with status 1.
  host_.SetExecResult("No such file or directory");
  console_.SetScreenMode(ScreenMode::ArenaMode);
  try {
    console_.RunProgram("FRAYON2.EXE");
    FAIL();
  } catch (const ProgramEnded& ended) {
    EXPECT_EQ(ended.status, 1);
  }
  // The .EXE ending is dropped before the host is asked to start the program.
  EXPECT_TRUE(host_.ExecPath().ends_with("/FRAYON2")) << host_.ExecPath();
  ASSERT_EQ(host_.ExecHandover().queued_keys.size(), 1U);
  EXPECT_EQ(host_.ExecHandover().queued_keys[0].character, '9');
  EXPECT_EQ(console_.CursorRow(), 2) << "the report was printed with a line end";
}

// The printable text of a row as drawn, read back against the font of the mode in force,
// with the blanks at its end dropped.
std::string RowText(const Console& console, int row) {
  const FrameView frame = console.Frame();
  const bool tall = frame.mode != ScreenMode::PictureMode;
  const int cell = tall ? 16 : 8;
  std::string text;
  for (int column = 0; column < frame.width / 8; ++column) {
    // One byte for each pixel row. Picture mode fills just the first eight, which is why its
    // comparison below runs over the length of the 8 by 8 glyph.
    std::array<std::uint8_t, 16> bits{};
    for (int dy = 0; dy < cell; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        // Any colour but 0 counts as ink, so the text colour does not matter, but black text would
        // read as blank. The leftmost pixel is the top bit, as in the font tables.
        if (console.PixelAt(column * 8 + dx, (row - 1) * cell + dy) != 0) {
          bits[static_cast<std::size_t>(dy)] |= static_cast<std::uint8_t>(0x80 >> dx);
        }
      }
    }
    // Stays in the text when no glyph matches, so a damaged cell shows up in the failed
    // comparison.
    char found = '?';
    for (int code = ' '; code < 127; ++code) {
      const auto index = static_cast<std::size_t>(code);
      const bool same =
          tall ? kFont8x16[index] == bits
               : std::equal(kFont8x8[index].begin(), kFont8x8[index].end(), bits.begin());
      if (same) {
        found = static_cast<char>(code);
        break;
      }
    }
    text += found;
  }
  // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an empty
  // string.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The report of a program that cannot start is broken at blanks to fit the mode's rows,
// and standard error has it whole on one line.
TEST(RunProgramReportTest, BreaksAtBlanksToFitTheRows) {
  struct Case {
    const char* name;
    ScreenMode mode;
    std::string file_name;
    std::string reason;  // "": the name is no program's, and no start is tried
    std::vector<std::string> rows;
  };
  // "Cannot start FRAYON5.EXE: No such file" is 38 characters, and " or" would make 41, so the
  // 40-column row breaks there. With "Is a directory" the text is exactly 40 and stays on one row.
  // The long path without its ending is also 40, so it fills a row of its own and is cut before
  // ".EXE".
  const Case cases[] = {
      {"80 columns hold it whole",
       ScreenMode::ArenaMode,
       "FRAYON5.EXE",
       "No such file or directory",
       {"Cannot start FRAYON5.EXE: No such file or directory"}},
      {"40 columns break it before the word that would not fit",
       ScreenMode::PictureMode,
       "FRAYON5.EXE",
       "No such file or directory",
       {"Cannot start FRAYON5.EXE: No such file", "or directory"}},
      {"a row filled to its last column",
       ScreenMode::PictureMode,
       "FRAYON5.EXE",
       "Is a directory",
       {"Cannot start FRAYON5.EXE: Is a directory"}},
      {"only a word longer than a row is cut",
       ScreenMode::PictureMode,
       "stages/of/the/moor/beyond/the/last/cairn.EXE",
       "",
       {"Cannot start", "stages/of/the/moor/beyond/the/last/cairn", ".EXE: not a program name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestHost host;
    host.SetExecResult(c.reason);
    Console console(host, nullptr);
    console.SetScreenMode(c.mode);
    ::testing::internal::CaptureStderr();
    try {
      console.RunProgram(c.file_name);
      // ADD_FAILURE lets the test go on to end the capture of standard error; FAIL would return
      // with it still running.
      ADD_FAILURE() << "RunProgram returned";
    } catch (const ProgramEnded& ended) {
      EXPECT_EQ(ended.status, 1);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      EXPECT_EQ(RowText(console, row), c.rows[i]) << "row " << row;
    }
    EXPECT_EQ(RowText(console, static_cast<int>(c.rows.size()) + 1), "");
    // One line end follows the report. A row filled to its last column must not add an empty row
    // as well.
    EXPECT_EQ(console.CursorRow(), static_cast<int>(c.rows.size()) + 1);
    EXPECT_EQ(err, "Cannot start " + c.file_name + ": " +
                       (c.reason.empty() ? "not a program name" : c.reason) + "\n");
  }
}

// --- Clock, random numbers, pacing ---------------------------------------------------

TEST(RandomTest, FirstNumberAfterStartUp) {
  TestHost host;
  Console console(host, nullptr);
  const float first = console.RandomUnit();
  // The state is advanced first and then returned as a fraction: the 24-bit state divided by 2 to
  // the 24th, which is 16777216, so the result stays below 1.
  EXPECT_EQ(console.RandomState(), 0xB49EC3U);
  EXPECT_FLOAT_EQ(first, static_cast<float>(0xB49EC3) / 16777216.0F);
  EXPECT_NEAR(first, 0.7055475, 1e-7);
}

TEST(RandomTest, SeedingFromTheClockReplacesBits8To23AndKeepsTheLowByte) {
  // At 12:00:00 the PC clock has run 786521 ticks: DOS reads 43200.01 s, whose double
  // is 0x40E5180060000000; 0x1800 ^ 0x40E5 = 0x58E5.
  TestHost host(43200.0);
  Console console(host, nullptr);
  EXPECT_FLOAT_EQ(console.ClockSeconds(), 43200.01F);
  // The low byte AB has to survive, while 1234 above it gives way to 58E5.
  console.SetRandomState(0x1234AB);
  console.SeedRandomFromClock();
  EXPECT_EQ(console.RandomState(), 0x58E5ABU);
}

TEST(ClockTest, SecondsAdvanceInClockTicksAndWrapAtMidnight) {
  TestHost host(0.0);
  Console console(host, nullptr);
  EXPECT_EQ(console.ClockSeconds(), 0.0F);
  host.SetNow(54'000);  // just under one tick (54.925 ms)
  EXPECT_EQ(console.ClockSeconds(), 0.0F);
  // One tick has passed, 0.0549 s, and the clock shows it cut to hundredths.
  host.SetNow(55'000);
  EXPECT_FLOAT_EQ(console.ClockSeconds(), 0.05F);
  TestHost late(86399.0);
  Console late_console(late, nullptr);
  // Two seconds after 23:59:59 is one second past midnight, so the count must have started again
  // from the beginning of the day.
  late.SetNow(2'000'000);
  EXPECT_LT(late_console.ClockSeconds(), 2.0F) << "the day's 1573040 ticks have passed";
}

TEST(PacingTest, CountsAddUpOnTheTimelineAndZeroCountsNothing) {
  TestHost host;
  Console console(host, nullptr);
  console.SetScreenMode(ScreenMode::ArenaMode);
  const std::int64_t start = host.Now();
  console.DelayCount(0);
  // A negative count is ignored like zero and does not turn the timeline back.
  console.DelayCount(-5);
  EXPECT_EQ(host.Now(), start);
  for (int i = 0; i < 100; ++i) {
    console.DelayCount(30000);
    console.FillBox(0, 0, 100, 100, i % 16);
  }
  // 100 delays of 30,000 microseconds make three seconds exactly; the drawing between them adds
  // nothing.
  EXPECT_EQ(host.Now() - start, 3'000'000);
}

// --- The rows drawn, as the console tells the host ----------------------------------

// Keeps a copy of every frame handed over and notes each changed row that the frame did
// not name as drawn: a window host that compares only the named rows would miss it.
class RowCheckingHost final : public Host {
 public:
  std::int64_t Now() override { return now_us_; }
  std::uint32_t ClockTicks() override { return 0; }
  void Present(const FrameView& frame) override { Check(frame); }
  void FrameDrawn(const FrameView& frame) override { Check(frame); }
  // Jumps straight to the deadline and never moves the clock back. A negative until_us means that
  // there is no deadline, and as this host has no keys to give, it reports its input as exhausted.
  WaitOutcome Wait(std::int64_t until_us, WaitKind, KeySink&) override {
    if (until_us > now_us_) now_us_ = until_us;
    return until_us < 0 ? WaitOutcome::InputExhausted : WaitOutcome::Deadline;
  }
  void Sound(int, std::int64_t, std::int64_t) override {}
  std::string Exec(std::string_view, const Handover&) override { return "no"; }
  std::unique_ptr<HostFile> OpenFile(std::string_view) override { return nullptr; }
  void Ending(const FrameView&) override {}
  int StopRequested() override { return 0; }
  std::vector<KeyPress> InheritedKeys() override { return {}; }

  std::vector<std::string> missed;
  std::string step;

 private:
  void Check(const FrameView& frame) {
    // Copied because the check needs the earlier picture after the console has drawn over its own
    // pixels.
    const std::vector<std::uint8_t> pixels(frame.pixels.begin(), frame.pixels.end());
    // Frames of different sizes cannot be compared row by row, so the first frame and the first
    // after a change of mode are just stored.
    if (frame.width == width_ && frame.height == height_) {
      for (int y = 0; y < frame.height; ++y) {
        const auto row = static_cast<std::ptrdiff_t>(y) * frame.width;
        const bool changed = !std::equal(pixels.begin() + row, pixels.begin() + row + frame.width,
                                         shown_.begin() + row);
        // The named range includes changed_top and stops before changed_end. Naming a row that did
        // not change is allowed; leaving out one that did is the fault noted.
        if (changed && (y < frame.changed_top || y >= frame.changed_end)) {
          missed.push_back(step + ": row " + std::to_string(y));
        }
      }
    }
    // Stored after each frame, from Present and FrameDrawn alike, so a change is checked against
    // the first frame that shows it.
    shown_ = pixels;
    width_ = frame.width;
    height_ = frame.height;
  }

  std::int64_t now_us_ = 0;
  std::vector<std::uint8_t> shown_;
  int width_ = 0;
  int height_ = 0;
};

TEST(ConsoleDrawnRows, EveryChangeLiesInTheRowsTheHostIsTold) {
  RowCheckingHost host;
  Console console(host, nullptr);
  const SpriteImage sprite{12, 20, std::vector<std::uint8_t>(12 * 20, 5)};
  // The steps run in this order on one console and build on each other: the filled box, for
  // example, gives the blanks of the text after it something to erase.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"arena", [&] { console.SetScreenMode(ScreenMode::ArenaMode); }},
      {"box under the text", [&] { console.FillBox(0, 0, 639, 479, 1); }},
      {"text (its cells' blank ink too)",
       [&] { console.PrintText("Warrior used : Arrow strike", true); }},
      {"text wrapping to the next row",
       [&] {
         // Only six cells are left at column 75, so the 14 characters are drawn on row 6, not on
         // the row the cursor was set to.
         console.LocateText(5, 75);
         console.PrintText("a wrapped line", false);
       }},
      {"text scrolling the window",
       [&] {
         // Row 29 is the bottom of the arena's window, so the line end scrolls and nearly the
         // whole picture may change at once.
         console.LocateText(29, 1);
         console.PrintText("scrolls", true);
       }},
      {"box, corners either way, clipped", [&] { console.FillBox(700, 470, 600, 300, 4); }},
      {"pixel", [&] { console.PlotPixel(639, 0, 9); }},
      {"circle across the top edge", [&] { console.DrawCircle(320, 5, 30.0F, 14); }},
      {"circle across the bottom edge", [&] { console.DrawCircle(100, 470, 30.0F, 13); }},
      {"sprite partly off the screen", [&] { console.PutSprite(630, 470, sprite); }},
      {"sprite above the screen", [&] { console.PutSprite(10, -5, sprite); }},
      {"count", [&] { console.DelayCount(30000); }},
      {"clear", [&] { console.ClearScreen(); }},
      {"picture mode", [&] { console.SetScreenMode(ScreenMode::PictureMode); }},
      {"picture bytes",
       [&] {
         // 960 bytes from offset 48,000 fill rows 150 to 152.
         for (int i = 0; i < 320 * 3; ++i) console.WritePictureByte(320 * 150 + i, 7);
         console.PictureChanged();
       }},
      {"picture text scrolling",
       [&] {
         // Row 24 is the window's bottom row in picture mode, so this line end scrolls too.
         console.LocateText(24, 1);
         console.PrintText("scrolls", true);
       }},
  };
  for (const auto& [name, step] : steps) {
    // Set before the step runs, so that each missed row is listed under the step that drew it.
    host.step = name;
    step();
  }
  EXPECT_TRUE(host.missed.empty()) << ::testing::PrintToString(host.missed);
}

}  // namespace
}  // namespace vandrelmoor
