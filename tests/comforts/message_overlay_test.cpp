// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's messages: laid out inside the window at every size, the text the
// font's own glyphs enlarged by whole pixels.
#include "hosts/sdl/message_overlay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "console/font_cp437.h"

namespace vandrelmoor {
namespace {

constexpr std::uint32_t kPicture = 0x123456;
constexpr std::uint32_t kBox = 0;
constexpr std::uint32_t kInk = 0xFFFFFF;

// The dots of `glyphs` in the 8 x 16 font.
int Dots(const std::string& glyphs) {
  int dots = 0;
  for (const char c : glyphs) {
    for (const std::uint8_t row : kFont8x16[static_cast<unsigned char>(c)]) {
      dots += std::popcount(row);
    }
  }
  return dots;
}

TEST(MessageOverlay, LegibleAndWithinTheWindowAtEverySize) {
  struct Case {
    int width;
    int height;
    int scale;
  };
  const std::vector<Case> cases = {
      {320, 240, 1},   {640, 480, 1},   {960, 720, 1},  {1280, 960, 2},
      {1920, 1080, 2}, {2560, 1920, 4}, {1000, 400, 1},
  };
  // As the host words them; the dash is the font's line.
  const std::string pause = "Paused \u2014 press Pause to go on";
  const std::string pause_glyphs = "Paused \xC4 press Pause to go on";
  const std::string close = "Press a key to close";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(MessageOverlay::Scale(c.width, c.height), c.scale);
    MessageOverlay overlay;
    EXPECT_TRUE(overlay.Set(close, pause));
    EXPECT_FALSE(overlay.Set(close, pause)) << "nothing changed";
    std::vector<std::uint32_t> window(static_cast<std::size_t>(c.width) * c.height, kPicture);
    overlay.Draw(reinterpret_cast<std::uint8_t*>(window.data()), c.width * 4, c.width, c.height,
                 kBox, kInk);
    const std::vector<MessageOverlay::Rect> areas = overlay.Areas(c.width, c.height);
    ASSERT_EQ(areas.size(), 2U);
    EXPECT_FALSE(Overlap(areas[0], areas[1]));
    long covered = 0;
    for (const MessageOverlay::Rect& area : areas) {
      EXPECT_GE(area.x, 0);
      EXPECT_GE(area.y, 0);
      EXPECT_LE(area.x + area.width, c.width);
      EXPECT_LE(area.y + area.height, c.height);
      covered += static_cast<long>(area.width) * area.height;
    }
    long ink = 0;
    long box = 0;
    for (const std::uint32_t pixel : window) {
      ink += pixel == kInk ? 1 : 0;
      box += pixel == kBox ? 1 : 0;
    }
    // Every dot of both lines, each a whole block of scale x scale pixels; the picture
    // untouched outside the boxes.
    EXPECT_EQ(ink, static_cast<long>(Dots(close) + Dots(pause_glyphs)) * c.scale * c.scale);
    EXPECT_EQ(ink + box, covered);
    long runs = 0;
    for (const MessageOverlay::Rect& run : overlay.InkRuns(c.width, c.height)) {
      runs += static_cast<long>(run.width) * run.height;
    }
    EXPECT_EQ(runs, ink) << "the renderer's way draws the same dots";
  }
}

}  // namespace
}  // namespace vandrelmoor
