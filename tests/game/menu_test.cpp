// SPDX-License-Identifier: GPL-2.0-or-later
// The animated menu run in-process on the test host: what each pass draws, where the
// blocks may land, and what the screen shows after many passes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/trace.h"
#include "opening/opening.h"
#include "tests/game/trace_log.h"
#include "tests/support/test_host.h"

namespace vandrelmoor::game_test {
namespace {

using vandrelmoor::testing::TestHost;

struct Expected {
  int row;
  int column;
  int colour;
  std::string text;  // UTF-8, as the trace writes it
};

// The title and the menu entries, printed after the blocks of every pass.
const std::vector<Expected>& MenuLines() {
  static const std::vector<Expected> lines = {
      {5, 20, 6, "░░▒▒▓▓██ Vandrelmoor ██▓▓▒▒░░"}, {10, 32, 2, "░▒▓█ Menu █▓▒░"},
      {13, 29, 4, "░▒▓█ 1 = Start █▓▒░"},          {16, 30, 9, "░▒▓█ 2 = Info █▓▒░"},
      {19, 30, 11, "░▒▓█ 3 = Exit █▓▒░"},
  };
  return lines;
}

// The five blocks of one pass, from a generator of the same kind seeded at the same time:
// row first, then column, for each block.
std::vector<Expected> BlocksOfPass(Console& reference) {
  struct Block {
    const char* text;
    int colour;
  };
  static const Block kBlocks[] = {{"▒", 8}, {"▓", 7}, {"░", 7}, {"█", 8}, {"▒", 8}};
  std::vector<Expected> blocks;
  reference.SeedRandomFromClock();
  for (const Block& block : kBlocks) {
    const int row = static_cast<int>(std::floor(reference.RandomUnit() * 27.0F)) + 1;
    const int column = static_cast<int>(std::floor(reference.RandomUnit() * 80.0F)) + 1;
    blocks.push_back({row, column, block.colour, block.text});
  }
  return blocks;
}

std::filesystem::path TracePath(const std::string& name) {
  const auto path = std::filesystem::path(::testing::TempDir()) / ("vandrelmoor-menu-" + name);
  std::filesystem::remove(path);
  return path;
}

struct PassCase {
  const char* name;
  double clock_seconds;
  std::int64_t key_at_us;  // when "1" is pressed; the passes before it poll an empty queue
  friend void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }
};

class MenuPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(MenuPassTest, EveryPassReseedsAndDrawsBlocksThenLines) {
  const PassCase& c = GetParam();
  const auto trace_path = TracePath(c.name);
  TestHost host(c.clock_seconds);
  host.PressAt(c.key_at_us, "1");
  {
    Trace trace(trace_path.string(), "VANDREL");
    Console console(host, &trace);
    MainMenu(console);
    EXPECT_EQ(console.Mode(), ScreenMode::ArenaMode);
    EXPECT_EQ(console.CursorRow(), 1);
    EXPECT_EQ(console.CursorColumn(), 1);
    const FrameView frame = console.Frame();
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
      ASSERT_EQ(frame.pixels[i], 0) << "the menu left pixel " << i << " drawn";
    }
  }
  const std::vector<TraceEvent> texts = EventsOf(ReadTrace(trace_path.string()), "text");
  ASSERT_FALSE(texts.empty());
  ASSERT_EQ(texts.size() % 10, 0u) << "passes of five blocks and five lines";
  const std::size_t passes = texts.size() / 10;
  // Every pass but the last polls an empty queue; the poll whose slice takes the key in
  // still reads nothing, and the next pass reads "1".
  const std::int64_t slice = Console::kIdleSliceUs;
  const std::int64_t taking_poll = c.key_at_us == 0 ? 0 : (c.key_at_us + slice - 1) / slice - 1;
  EXPECT_EQ(passes, static_cast<std::size_t>(taking_poll + 2));

  TestHost reference_host(c.clock_seconds);
  Console reference(reference_host, nullptr);
  for (std::size_t pass = 0; pass < passes; ++pass) {
    reference_host.SetNow(static_cast<std::int64_t>(pass) * Console::kIdleSliceUs);
    std::vector<Expected> expected = BlocksOfPass(reference);
    expected.insert(expected.end(), MenuLines().begin(), MenuLines().end());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const TraceEvent& got = texts[pass * 10 + i];
      SCOPED_TRACE(::testing::Message() << "pass " << pass << ", print " << i);
      EXPECT_EQ(got.Int("row"), expected[i].row);
      EXPECT_EQ(got.Int("col"), expected[i].column);
      EXPECT_EQ(got.Int("color"), expected[i].colour);
      EXPECT_EQ(got.Str("text"), expected[i].text);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clocks, MenuPassTest,
                         ::testing::Values(PassCase{"KeyAlreadyInFirstPoll", 43200.0, 0},
                                           PassCase{"Noon", 43200.0, 300'000},
                                           PassCase{"Midnight", 0.0, 150'000},
                                           PassCase{"AcrossMidnight", 86399.95, 200'000},
                                           PassCase{"Afternoon", 54321.37, 1'000'000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuScreen, BlocksPileUpInRowsOneToTwentySevenUnderReadableLines) {
  TestHost host(45678.9);
  host.PressAt(60'000'000, "3");  // some 3000 passes, 15000 blocks
  Console console(host, nullptr);
  int status = -1;
  try {
    MainMenu(console);
  } catch (const ProgramEnded& ended) {
    status = ended.status;
  }
  ASSERT_EQ(status, 0) << "\"3\" ends the program";

  // The lines as they stand on an empty screen.
  TestHost clean_host;
  Console clean(clean_host, nullptr);
  clean.SetScreenMode(ScreenMode::ArenaMode);
  const struct {
    int row, column, colour;
    std::string_view text;
  } kLines[] = {
      {5, 20, 6, "\xB0\xB0\xB1\xB1\xB2\xB2\xDB\xDB Vandrelmoor \xDB\xDB\xB2\xB2\xB1\xB1\xB0\xB0"},
      {10, 32, 2, "\xB0\xB1\xB2\xDB Menu \xDB\xB2\xB1\xB0"},
      {13, 29, 4, "\xB0\xB1\xB2\xDB 1 = Start \xDB\xB2\xB1\xB0"},
      {16, 30, 9, "\xB0\xB1\xB2\xDB 2 = Info \xDB\xB2\xB1\xB0"},
      {19, 30, 11, "\xB0\xB1\xB2\xDB 3 = Exit \xDB\xB2\xB1\xB0"},
  };
  for (const auto& line : kLines) {
    clean.SetTextColor(line.colour);
    clean.LocateText(line.row, line.column);
    clean.PrintText(line.text, true);
  }
  for (const auto& line : kLines) {
    const int x0 = (line.column - 1) * 8;
    const int x1 = x0 + static_cast<int>(line.text.size()) * 8;
    for (int y = (line.row - 1) * 16; y < line.row * 16; ++y) {
      for (int x = x0; x < x1; ++x) {
        ASSERT_EQ(console.PixelAt(x, y), clean.PixelAt(x, y))
            << "menu line on row " << line.row << " at pixel (" << x << ", " << y << ")";
      }
    }
  }

  int inked = 0;
  for (int y = 0; y < 27 * 16; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int colour = console.PixelAt(x, y);
      if (colour != 0 && colour != 7 && colour != 8 && clean.PixelAt(x, y) == 0) {
        FAIL() << "block pixel (" << x << ", " << y << ") in colour " << colour;
      }
      inked += colour != 0 ? 1 : 0;
    }
  }
  // 15000 blocks over 2160 cells: hardly a cell is left empty.
  EXPECT_GT(inked, 640 * 27 * 16 / 4);
  for (int y = 27 * 16; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(console.PixelAt(x, y), 0)
          << "rows 28 to 30 must stay empty: (" << x << ", " << y << ")";
    }
  }
}

}  // namespace
}  // namespace vandrelmoor::game_test
