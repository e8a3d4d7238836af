// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/png/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <vector>

#include "tests/headless/png_read.h"
#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ReadPng;
using testing::ScratchDir;

// Each test hands WritePng a FrameView over an indexed pixel buffer and reads the file back with
// ReadPng, so the written PNG itself is compared. Pixels are palette indices and palette
// components run from 0 to 63, while the PNG holds 8-bit RGB. Buffer, palette and folder are
// locals that outlive the call. The last two tests take the failure path, where WritePng returns
// false and fills the error string.
TEST(WritePng, ExpandsEachComponentAtTheModesOwnSize) {
  ScratchDir dir;
  Palette palette{};
  // A distinct value in each channel, so that a swapped or skipped channel shows.
  palette[1] = {0, 21, 42};
  // The same three levels in the reverse order. Scaled from 63 to 255 they are exact: 21 gives 85,
  // 42 gives 170 and 63 gives 255.
  palette[200] = {63, 42, 21};
  std::vector<std::uint8_t> pixels(320 * 200, 0);
  // Three corners are marked: the start and end of the first row and the start of the last one, so
  // a wrong row stride or a flipped picture moves a mark.
  pixels[0] = 1;
  pixels[319] = 200;
  pixels[320 * 199] = 200;
  const FrameView frame{ScreenMode::PictureMode, 320, 200, pixels, &palette};
  std::string error;
  ASSERT_TRUE(WritePng(dir / "p.png", frame, error)) << error;

  const testing::PngImage image = ReadPng(dir / "p.png");
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.bit_depth, 8);
  EXPECT_EQ(image.colour_type, PNG_COLOR_TYPE_RGB);
  ASSERT_EQ(image.rgb.size(), 320U * 200U * 3U);
  EXPECT_EQ(image.At(0, 0), (std::array<int, 3>{0, 85, 170}));
  EXPECT_EQ(image.At(319, 0), (std::array<int, 3>{255, 170, 85}));
  EXPECT_EQ(image.At(0, 199), (std::array<int, 3>{255, 170, 85}));
  // The neighbour keeps index 0, whose palette entry is black, so a mark must not spread sideways.
  EXPECT_EQ(image.At(1, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST(WritePng, ArenaFramesAre640By480) {
  ScratchDir dir;
  Palette palette{};
  palette[15] = {63, 63, 63};
  std::vector<std::uint8_t> pixels(640 * 480, 15);
  const FrameView frame{ScreenMode::ArenaMode, 640, 480, pixels, &palette};
  std::string error;
  ASSERT_TRUE(WritePng(dir / "a.png", frame, error)) << error;
  const testing::PngImage image = ReadPng(dir / "a.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(image.At(639, 479), (std::array<int, 3>{255, 255, 255}));
}

TEST(WritePng, NoModeYetIsBlack640By480) {
  ScratchDir dir;
  std::string error;
  // A default FrameView still gives a picture of full size.
  ASSERT_TRUE(WritePng(dir / "u.png", FrameView{}, error)) << error;
  const testing::PngImage image = ReadPng(dir / "u.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  // Without this the loop below would pass on an image with no bytes.
  ASSERT_FALSE(image.rgb.empty());
  for (std::uint8_t value : image.rgb) ASSERT_EQ(value, 0);
}

// Before any mode the window shows what was printed into the start-up frame; so do the
// screenshots.
TEST(WritePng, NoModeYetShowsWhatWasDrawnThere) {
  ScratchDir dir;
  Palette palette{};
  palette[15] = {63, 63, 63};
  std::vector<std::uint8_t> pixels(640 * 480, 0);
  // Index = width * y + x, so this is x 5, y 3, read back below as At(5, 3).
  pixels[640 * 3 + 5] = 15;
  const FrameView frame{ScreenMode::Unset, 640, 480, pixels, &palette};
  std::string error;
  ASSERT_TRUE(WritePng(dir / "t.png", frame, error)) << error;
  const testing::PngImage image = ReadPng(dir / "t.png");
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  EXPECT_EQ(image.At(5, 3), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(image.At(6, 3), (std::array<int, 3>{0, 0, 0}));
}

TEST(WritePng, ReportsAFileItCannotWrite) {
  ScratchDir dir;
  std::string error;
  // The folder "missing" is not created, so the file cannot be opened.
  EXPECT_FALSE(WritePng(dir / "missing/x.png", FrameView{}, error));
  EXPECT_NE(error.find("missing/x.png"), std::string::npos) << error;
}

TEST(WritePng, RefusesAFrameShorterThanItsSize) {
  ScratchDir dir;
  Palette palette{};
  // 100 bytes where 640 x 480 needs 307200: the size must be checked before rows are read, or the
  // writer would run past the buffer.
  std::vector<std::uint8_t> pixels(100, 0);
  std::string error;
  EXPECT_FALSE(
      WritePng(dir / "s.png", FrameView{ScreenMode::ArenaMode, 640, 480, pixels, &palette}, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vandrelmoor
