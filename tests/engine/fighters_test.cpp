// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "art/fighter_art.h"
#include "tests/engine/arena_fixture.h"

namespace vandrelmoor::testing {
namespace {

// Checks the fighters' pictures at each step from data to screen: the decimal text tables against
// the hex-digit grids, the sprites an ArenaFixture holds against the same grids, and the pixels
// that PutSprite leaves on the screen. The grids are the common reference, and HexDigit turns
// their characters into palette indices: '8' gives 8 and 'C' gives 67 - 65 + 10 = 12. HexDigit
// does not validate, so the colour test below matters to the others by holding the grids to digits
// and capitals.
int HexDigit(char digit) {
  return digit <= '9' ? digit - '0' : digit - 'A' + 10;
}

// Each FighterArt row must be one space and 30 two-digit decimal fields joined by ",",
// field x being the grid line's digit x.
void ExpectArtMatchesGrid(const FighterArtRows& art, const SpriteGrid& grid,
                          const std::string& name) {
  for (std::size_t y = 0; y < art.size(); ++y) {
    const std::string_view row = art[y];
    const std::string_view line = grid[y];
    SCOPED_TRACE(name + ", row " + std::to_string(y + 1));
    // 90 is one space, 30 fields of two digits and 29 commas. Both lengths are fatal checks
    // because the loop indexes up to row[89] and line[29].
    ASSERT_EQ(row.size(), 90U);
    ASSERT_EQ(line.size(), 30U);
    EXPECT_EQ(row[0], ' ');
    for (std::size_t x = 0; x < 30; ++x) {
      // Field 8 (x = 7) starts at 1 + 21 = 22, with its comma at 21.
      const std::size_t at = 1 + 3 * x;
      if (x > 0) {
        EXPECT_EQ(row[at - 1], ',') << "field " << x + 1;
      }
      ASSERT_TRUE(row[at] >= '0' && row[at] <= '9' && row[at + 1] >= '0' && row[at + 1] <= '9');
      EXPECT_EQ((row[at] - '0') * 10 + (row[at + 1] - '0'), HexDigit(line[x])) << "field " << x + 1;
    }
  }
}

TEST(FighterArt, TextTablesAgreeWithTheGrids) {
  ExpectArtMatchesGrid(kWarriorArt, kWarriorGrid, "warrior");
  for (std::size_t stage = 0; stage < kEnemyArt.size(); ++stage) {
    ExpectArtMatchesGrid(kEnemyArt[stage], kEnemyGrids[stage],
                         "enemy of stage " + std::to_string(stage + 1));
  }
  // A literal row pins the table by itself, so a matching change to table and grid would still be
  // noticed here.
  EXPECT_EQ(kWarriorArt[0],
            " 00,00,00,00,00,00,00,04,12,00,00,08,08,08,08,00,00,00,00,00,00,00,00,00,00,00,"
            "00,00,00,00");
}

TEST(FighterArt, GridsUseOnlyTheArtsColours) {
  auto check = [](const SpriteGrid& grid, const std::string& name) {
    for (std::string_view line : grid) {
      EXPECT_EQ(line.find_first_not_of("01234678AC"), std::string_view::npos)
          << name << ": " << line;
    }
  };
  check(kWarriorGrid, "warrior");
  for (std::size_t stage = 0; stage < kEnemyGrids.size(); ++stage) {
    check(kEnemyGrids[stage], "enemy " + std::to_string(stage + 1));
  }
}

void ExpectSpriteIs(const SpriteImage& sprite, const SpriteGrid& grid) {
  // A fatal failure leaves only this helper; the calling test goes on.
  ASSERT_EQ(sprite.width, 30);
  ASSERT_EQ(sprite.height, 30);
  for (std::size_t y = 0; y < 30; ++y) {
    for (std::size_t x = 0; x < 30; ++x) {
      ASSERT_EQ(sprite.pixels[y * 30 + x], HexDigit(grid[y][x])) << "x " << x << ", y " << y;
    }
  }
}

class LoadFighterSpritesPerStage : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LoadFighterSpritesPerStage, BuildsBothPicturesAndLeavesTheScreenClear) {
  ArenaFixture arena(GetParam());
  ExpectSpriteIs(arena.program.WarriorSprite, kWarriorGrid);
  ExpectSpriteIs(arena.program.EnemySprite, kEnemyGrids[GetParam()]);
  for (std::uint8_t pixel : arena.Screen()) ASSERT_EQ(pixel, 0);
  EXPECT_EQ(arena.console.CursorRow(), 1);
  EXPECT_EQ(arena.console.CursorColumn(), 1);
}

// Range leaves out its end, so the parameters are 0 to 4, named Stage1 to Stage5.
INSTANTIATE_TEST_SUITE_P(Stages, LoadFighterSpritesPerStage, ::testing::Range<std::size_t>(0, 5),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "Stage" + std::to_string(info.param + 1);
                         });

TEST(FighterSprites, WarriorsTopRowAtItsPlace) {
  ArenaFixture arena(0);
  arena.console.PutSprite(130, 200, arena.program.WarriorSprite);
  // The sprite covers x 130 to 159, so the scan also takes in five columns before it and six
  // after.
  for (int x = 125; x <= 165; ++x) {
    int expected = 0;
    if (x == 137) expected = 4;
    if (x == 138) expected = 12;
    if (x >= 141 && x <= 144) expected = 8;
    EXPECT_EQ(Pixel(arena.Screen(), x, 200), expected) << "x " << x;
  }
}

TEST(FighterSprites, PuttingTheEnemyRestoresAllItsPixels) {
  ArenaFixture arena(3);
  // Colour 5 occurs in no grid, so a pixel the sprite failed to write, black ones included, would
  // show.
  arena.console.FillBox(490, 190, 540, 240, 5);
  arena.console.PutSprite(500, 200, arena.program.EnemySprite);
  const ArenaPixels screen = arena.Screen();
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      ASSERT_EQ(Pixel(screen, 500 + x, 200 + y),
                HexDigit(kEnemyGrids[3][static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]))
          << "x " << x << ", y " << y;
    }
  }
  // One point just outside each edge: 500 + 30 = 530 and 200 + 30 = 230 are the first positions
  // beyond the sprite.
  for (const auto& [x, y] : {std::pair{499, 200}, {530, 200}, {500, 199}, {500, 230}}) {
    EXPECT_EQ(Pixel(screen, x, y), 5) << "x " << x << ", y " << y;
  }
}

}  // namespace
}  // namespace vandrelmoor::testing
