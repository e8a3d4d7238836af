// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer against giflib's decoder, pixel by pixel and entry by entry, on everyday
// GIF files and on pictures giflib's encoder makes.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/palette.h"
#include "tests/viewer/picture_fixture.h"

namespace vandrelmoor::picture_test {
namespace {

constexpr int kW = Console::kPictureWidth;
constexpr int kH = Console::kPictureHeight;

struct Reference {
  std::vector<std::uint8_t> screen;
  Palette palette;
};

// What the viewer should leave, from giflib's reading of the file: each image drawn over
// the last (no transparency, no disposal), clipped to 320 x 200, and the colour table in
// force at the last image written over the picture mode's palette.
::testing::AssertionResult ReferenceOf(const std::string& path, Reference& out) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return ::testing::AssertionFailure() << "giflib cannot open " << path;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return ::testing::AssertionFailure() << "giflib cannot read " << path;
  }
  out.screen.assign(static_cast<std::size_t>(kW * kH), 0);
  out.palette = PicturePalette();
  const ColorMapObject* table = gif->SColorMap;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    // Below 5 rows the viewer takes a pass's first row even past the image's bottom, where
    // giflib skips the pass: such files do not compare.
    if (desc.Interlace && desc.Height < 5) {
      DGifCloseFile(gif, &error);
      return ::testing::AssertionFailure() << path << ": an interlaced image under 5 rows";
    }
    if (desc.ColorMap != nullptr) table = desc.ColorMap;
    if (table != nullptr) {
      for (int c = 0; c < table->ColorCount; ++c) {
        const GifColorType& rgb = table->Colors[c];
        out.palette[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(rgb.Red / 4),
                                                    static_cast<std::uint8_t>(rgb.Green / 4),
                                                    static_cast<std::uint8_t>(rgb.Blue / 4)};
      }
    }
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int sx = desc.Left + x;
        const int sy = desc.Top + y;
        if (sx >= kW || sy >= kH) continue;
        out.screen[static_cast<std::size_t>(sy * kW + sx)] =
            image.RasterBits[static_cast<std::size_t>(y * desc.Width + x)];
      }
    }
  }
  DGifCloseFile(gif, &error);
  return ::testing::AssertionSuccess();
}

class CompatTest : public PictureTest {
 protected:
  void ExpectSameAsGiflib(const std::string& path, const std::string& what) {
    Reference reference;
    ASSERT_TRUE(ReferenceOf(path, reference)) << what;
    NewConsole();
    console_->SetScreenMode(ScreenMode::ArenaMode);
    ShowPicture(*console_, path, 0.0F);
    EXPECT_EQ(LastResult(), "shown") << what;
    EXPECT_TRUE(PrintedTexts().empty()) << what;
    const auto screen = Screen();
    int differing = 0;
    for (std::size_t i = 0; i < screen.size(); ++i) differing += screen[i] != reference.screen[i];
    EXPECT_EQ(differing, 0) << what << ": pixels that differ from giflib's";
    for (std::size_t i = 0; i < reference.palette.size(); ++i) {
      EXPECT_EQ(console_->CurrentPalette()[i], reference.palette[i]) << what << ", entry " << i;
    }
  }
};

TEST_F(CompatTest, EverydayFilesMatchGiflib) {
  for (const char* name :
       {"cmake-logo.gif", "cscope-bomb.gif", "libxslt-contexts.gif", "libxslt-redhat.gif",
        "tk-logo-large.gif", "tk-logo-med.gif", "tk-tai-ku.gif"}) {
    ExpectSameAsGiflib(std::string(VANDRELMOOR_SOURCE_DIR) + "/tests/viewer/fixtures/" + name,
                       name);
  }
}

// Pixels from a fixed pseudo-random sequence: values in [0, colours).
Image Noise(int left, int top, int width, int height, int colours, std::uint32_t seed,
            bool interlaced = false) {
  Image image{left, top, width, height, interlaced, {}, {}};
  std::uint32_t state = seed;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1664525U + 1013904223U;
    image.pixels.push_back(
        static_cast<std::uint8_t>((state >> 24) % static_cast<unsigned>(colours)));
  }
  return image;
}

// Runs of one colour, so that long strings and the repeated-string code are used.
Image Stripes(int left, int top, int width, int height, int colours) {
  Image image{left, top, width, height, false, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels.push_back(static_cast<std::uint8_t>(((x / 37) + (y / 11)) % colours));
    }
  }
  return image;
}

Image WithLocalTable(Image image, int colours) {
  image.local = DistinctColours(colours);
  return image;
}

struct MadeCase {
  const char* what;
  Picture picture;
};

TEST_F(CompatTest, PicturesGiflibMakesMatchGiflib) {
  const std::vector<MadeCase> cases = {
      {"flat", {320, 200, DistinctColours(2), {Solid(0, 0, 320, 200, 1)}}},
      {"noisy, 256 colours", {320, 200, DistinctColours(256), {Noise(0, 0, 320, 200, 256, 1)}}},
      {"noisy, 2 colours", {320, 200, DistinctColours(2), {Noise(0, 0, 320, 200, 2, 2)}}},
      {"noisy, 16 colours, interlaced",
       {320, 200, DistinctColours(16), {Noise(0, 0, 320, 200, 16, 3, true)}}},
      {"stripes, 640 x 480", {640, 480, DistinctColours(8), {Stripes(0, 0, 640, 480, 8)}}},
      {"noisy, 640 x 480", {640, 480, DistinctColours(256), {Noise(0, 0, 640, 480, 256, 4)}}},
      {"several images with local tables",
       {400,
        300,
        DistinctColours(4),
        {Noise(0, 0, 100, 80, 4, 5), WithLocalTable(Noise(50, 40, 300, 250, 32, 6), 32),
         WithLocalTable(Noise(250, 150, 150, 150, 64, 7, true), 64), Stripes(10, 190, 60, 20, 4)}}},
  };
  for (const MadeCase& c : cases) {
    const std::string path = (dir_ / "made.gif").string();
    WriteFile(path, EncodeGif(c.picture));
    ExpectSameAsGiflib(path, c.what);
  }
}

}  // namespace
}  // namespace vandrelmoor::picture_test
