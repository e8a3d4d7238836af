// SPDX-License-Identifier: GPL-2.0-or-later
// The pictures the build paints: each one read by giflib and shown by the game's viewer
// must give the same screen and palette, and together they must use the GIF features the
// viewer has to handle.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/palette.h"
#include "console/trace.h"
#include "picture/picture.h"
#include "tests/support/test_host.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;

constexpr int kW = Console::kPictureWidth;
constexpr int kH = Console::kPictureHeight;
const char* const kPictures[] = {"title.gif", "info.gif", "win1.gif", "win2.gif",
                                 "lose1.gif", "end1.gif", "end2.gif"};

struct GifDeleter {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifDeleter>;

GifPtr Slurp(const fs::path& path) {
  int error = 0;
  GifPtr gif(DGifOpenFileName(path.c_str(), &error));
  if (gif && DGifSlurp(gif.get()) != GIF_OK) gif.reset();
  return gif;
}

std::vector<char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The screen a picture should leave: each image drawn over the last, clipped, and the
// table in force at the last image over the picture mode's default palette.
struct Expected {
  std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(kW * kH, 0);
  Palette palette = PicturePalette();
};

Expected ExpectedOf(const GifFileType& gif) {
  Expected out;
  const ColorMapObject* table = gif.SColorMap;
  for (int i = 0; i < gif.ImageCount; ++i) {
    const SavedImage& image = gif.SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    if (d.ColorMap != nullptr) table = d.ColorMap;
    for (int c = 0; table != nullptr && c < table->ColorCount; ++c) {
      const GifColorType& rgb = table->Colors[c];
      out.palette[c] = {static_cast<std::uint8_t>(rgb.Red / 4),
                        static_cast<std::uint8_t>(rgb.Green / 4),
                        static_cast<std::uint8_t>(rgb.Blue / 4)};
    }
    for (int y = 0; y < d.Height && d.Top + y < kH; ++y) {
      for (int x = 0; x < d.Width && d.Left + x < kW; ++x) {
        out.screen[(d.Top + y) * kW + d.Left + x] = image.RasterBits[y * d.Width + x];
      }
    }
  }
  return out;
}

class PicturesTest : public ::testing::Test {
 protected:
  static fs::path GameDir() { return VANDRELMOOR_GAME_DIR; }
};

TEST_F(PicturesTest, EveryPictureIsThereAndSmall) {
  for (const char* name : kPictures) {
    const fs::path path = GameDir() / name;
    ASSERT_TRUE(fs::exists(path)) << name;
    EXPECT_LT(fs::file_size(path), 64U * 1024U) << name;
    EXPECT_TRUE(Slurp(path)) << name << ": giflib cannot read it";
  }
}

// The features the pictures must exercise between them, one row per file.
TEST_F(PicturesTest, FilesUseTheViewersFeatures) {
  struct ImageShape {
    int left, top, width, height;
    bool interlaced;
    int local_colours;  // 0: none
  };
  struct Case {
    const char* name;
    int global_colours;  // 0: none
    std::vector<ImageShape> images;
  };
  const Case cases[] = {
      // The lettering arrives as a second image at (0, 0), one clock tick later.
      {"title.gif", 256, {{0, 0, kW, kH, false, 0}, {0, 0, kW, 72, false, 0}}},
      {"info.gif", 16, {{0, 0, kW, kH, false, 0}}},
      {"win1.gif", 256, {{0, 0, kW, kH, true, 0}}},
      {"win2.gif", 0, {{0, 0, kW, kH, false, 128}}},
      {"lose1.gif", 64, {{0, 0, kW, kH, false, 0}}},
      {"end1.gif", 256, {{0, 0, kW, kH, false, 0}}},
      {"end2.gif", 256, {{0, 0, kW, kH, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GifPtr gif = Slurp(GameDir() / c.name);
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->SColorMap ? gif->SColorMap->ColorCount : 0, c.global_colours);
    ASSERT_EQ(gif->ImageCount, static_cast<int>(c.images.size()));
    for (int i = 0; i < gif->ImageCount; ++i) {
      const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
      const ImageShape& want = c.images[i];
      EXPECT_EQ(d.Left, want.left) << "image " << i;
      EXPECT_EQ(d.Top, want.top) << "image " << i;
      EXPECT_EQ(d.Width, want.width) << "image " << i;
      EXPECT_EQ(d.Height, want.height) << "image " << i;
      EXPECT_EQ(d.Interlace, want.interlaced) << "image " << i;
      EXPECT_EQ(d.ColorMap ? d.ColorMap->ColorCount : 0, want.local_colours) << "image " << i;
    }
  }
}

// The viewer draws each picture exactly as giflib reads it; only the title pauses (one
// clock tick) before its second image.
TEST_F(PicturesTest, ViewerShowsWhatGiflibReads) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(GameDir());
  for (const char* name : kPictures) {
    SCOPED_TRACE(name);
    const GifPtr gif = Slurp(GameDir() / name);
    ASSERT_TRUE(gif);
    const Expected expected = ExpectedOf(*gif);

    testing::TestHost host;
    Console console(host, nullptr);
    console.SetScreenMode(ScreenMode::ArenaMode);
    ShowPicture(console, name, 0.0F);

    ASSERT_EQ(console.Mode(), ScreenMode::PictureMode);
    int differing = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x)
        differing += console.PixelAt(x, y) != expected.screen[y * kW + x];
    }
    EXPECT_EQ(differing, 0) << "pixels unlike giflib's";
    for (std::size_t i = 0; i < expected.palette.size(); ++i) {
      EXPECT_EQ(console.CurrentPalette()[i], expected.palette[i]) << "palette entry " << i;
    }
    const bool paused = host.Now() > 0;
    EXPECT_EQ(paused, gif->ImageCount > 1) << "virtual time after the picture: " << host.Now();
  }
  fs::current_path(old_cwd);
}

// Painting again gives the same bytes.
TEST_F(PicturesTest, PaintingIsRepeatable) {
  std::string pattern = (fs::temp_directory_path() / "vm-pictures-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path again = pattern;
  const std::string command =
      std::string("\"") + VANDRELMOOR_MAKE_PICTURES + "\" \"" + again.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* name : kPictures) {
    EXPECT_EQ(ReadBytes(again / name), ReadBytes(GameDir() / name)) << name;
  }
  fs::remove_all(again);
}

}  // namespace
}  // namespace vandrelmoor
