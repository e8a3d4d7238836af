// SPDX-License-Identifier: GPL-2.0-or-later
// The recording tool's GIF, read back with giflib: every image composited onto the canvas
// gives the frames in order, for as long as they lasted.
#include "tools/make_recording/recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ScratchDir;

// Twelve pixels a frame, few enough to work out areas, offsets and colour counts by hand.
constexpr int kWidth = 4;
constexpr int kHeight = 3;

// A 4 x 3 frame in `background`, with pixel (x, y) in `dot` when x >= 0.
RgbFrame Frame(std::uint32_t background, int x = -1, int y = 0, std::uint32_t dot = 0) {
  RgbFrame frame{kWidth, kHeight, {}};
  for (int i = 0; i < kWidth * kHeight; ++i) {
    // With the default x = -1 and y = 0 the index sought is -1, which no pixel has, so the frame
    // stays plain. Frame(..., 2, 1, ...) puts the dot at index 1 * 4 + 2 = 6.
    const std::uint32_t c = (i == y * kWidth + x) ? dot : background;
    // Colours are written 0xRRGGBB, and each cast keeps the low byte: 0x102030 becomes 0x10, 0x20,
    // 0x30.
    frame.rgb.insert(frame.rgb.end(),
                     {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                      static_cast<std::uint8_t>(c)});
  }
  return frame;
}

// Holds a reference, so the frames must outlive the source. An index past the end makes at() throw
// instead of reading stray memory.
FrameSource From(const std::vector<RgbFrame>& frames) {
  return [&frames](std::size_t index, RgbFrame& frame, std::string&) {
    frame = frames.at(index);
    return true;
  };
}

// The three vectors run in step, with one entry per image of the file.
struct Played {
  std::vector<RgbFrame> images;  // the canvas after each image
  std::vector<int> delays_cs;
  std::vector<int> areas;  // pixels each image carries
  bool loops = false;
};

// Draws the images in turn onto one canvas. A file that cannot be read fails the test and gives an
// empty result.
Played Play(const std::string& path) {
  Played played;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << "unreadable GIF";
    if (gif != nullptr) DGifCloseFile(gif, &error);
    return played;
  }
  // Starts black and is not cleared between images, so an image smaller than the canvas leaves the
  // rest as it was.
  RgbFrame canvas{
      gif->SWidth, gif->SHeight,
      std::vector<std::uint8_t>(static_cast<std::size_t>(gif->SWidth * gif->SHeight) * 3)};
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      // The identifier's bytes are compared by length, as they carry no terminating zero.
      if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
          image.ExtensionBlocks[e].ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(image.ExtensionBlocks[e].Bytes), 11) ==
              "NETSCAPE2.0") {
        played.loops = true;
      }
    }
    GraphicsControlBlock control{};
    // The block is zeroed beforehand, so an image without a graphics control extension counts as
    // delay 0.
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * desc.Width + x]];
        // The image's own offset is added before scaling to three bytes a pixel: a 1 x 1 image at
        // (2, 1) lands at (1 * 4 + 2) * 3 = 18.
        const auto at = static_cast<std::size_t>((desc.Top + y) * canvas.width + desc.Left + x) * 3;
        canvas.rgb[at] = c.Red;
        canvas.rgb[at + 1] = c.Green;
        canvas.rgb[at + 2] = c.Blue;
      }
    }
    // A copy, since the next image draws on the same canvas.
    played.images.push_back(canvas);
    played.delays_cs.push_back(control.DelayTime);
    played.areas.push_back(desc.Width * desc.Height);
  }
  DGifCloseFile(gif, &error);
  return played;
}

TEST(Recording, RunsOfEqualFramesBecomeOneImageOfTheChangedRectangle) {
  ScratchDir dir;
  const RgbFrame a = Frame(0x102030);
  const RgbFrame b = Frame(0x405060);
  const RgbFrame c = Frame(0x102030, 2, 1, 0xFF0080);
  const std::vector<RgbFrame> frames = {a, a, b, a, c, c};
  ASSERT_EQ(WriteRecording(dir / "r.gif", frames.size(), From(frames)), "");

  const Played played = Play(dir / "r.gif");
  EXPECT_TRUE(played.loops);
  // Only neighbouring equal frames merge, so the second run of a is an image again. Rounding the
  // start times and the end to 0, 7, 10, 13 and 20 gives the delays 7, 3, 3 and 7.
  const std::vector<RgbFrame> images = {a, b, a, c};
  ASSERT_EQ(played.images.size(), images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(played.images[i].rgb, images[i].rgb) << "image " << i;
  }
  // Frames start at 0, 6.7, 10, 13.3 and end at 20 hundredths of a second.
  EXPECT_EQ(played.delays_cs, (std::vector<int>{7, 3, 3, 7}));
  EXPECT_EQ(played.areas[3], 1) << "only the changed pixel";
}

TEST(Recording, DelaysAddUpOverALongRecording) {
  ScratchDir dir;
  // Every frame differs from the one before: 90 frames of 3.33 hundredths are 3 s.
  std::vector<RgbFrame> frames;
  // Black and white alternate, so nothing merges. Rounding every delay by itself to 3 would total
  // 270; rounding the points in time instead gives 3, 4, 3 and so on, which adds up to 300.
  for (int i = 0; i < 90; ++i) frames.push_back(Frame(i % 2 == 0 ? 0x000000 : 0xFFFFFF));
  ASSERT_EQ(WriteRecording(dir / "r.gif", frames.size(), From(frames)), "");
  int total = 0;
  for (int delay : Play(dir / "r.gif").delays_cs) total += delay;
  EXPECT_EQ(total, 300);
}

TEST(Recording, RefusesFramesItCannotWrite) {
  ScratchDir dir;
  std::vector<RgbFrame> many_colours;
  // 22 frames of 12 distinct colours make 264, above the 256 a GIF colour table can hold, though
  // no single frame comes near that limit.
  for (std::uint32_t i = 0; i < 22; ++i) {
    RgbFrame frame{kWidth, kHeight, {}};
    for (std::uint32_t p = 0; p < kWidth * kHeight; ++p) {
      frame.rgb.insert(frame.rgb.end(),
                       {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(p), 7});
    }
    many_colours.push_back(frame);
  }
  // Its pixel data matches its own size, so the width of 5 against 4 is the only thing wrong.
  RgbFrame wide{kWidth + 1, kHeight, std::vector<std::uint8_t>((kWidth + 1) * kHeight * 3)};
  struct Case {
    const char* name;
    std::vector<RgbFrame> frames;
    std::string path;
  };
  const Case cases[] = {
      {"no frames", {}, dir / "r.gif"},
      {"sizes differ", {Frame(0), wide}, dir / "r.gif"},
      {"264 colours", many_colours, dir / "r.gif"},
      {"no such folder", {Frame(0)}, dir / "missing/r.gif"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(WriteRecording(c.path, c.frames.size(), From(c.frames)), "") << c.name;
  }
  // Fails at the first frame asked for; its message must come back unchanged as the result.
  FrameSource failing = [](std::size_t, RgbFrame&, std::string& error) {
    error = "unreadable";
    return false;
  };
  EXPECT_EQ(WriteRecording(dir / "r.gif", 3, failing), "unreadable");
}

}  // namespace
}  // namespace vandrelmoor
