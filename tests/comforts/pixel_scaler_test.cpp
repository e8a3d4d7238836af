// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/pixel_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace vandrelmoor {
namespace {

// A window of `width` x `height` pixels filled with a colour no drawing uses.
struct Window {
  Window(int w, int h)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0x12345678U) {}
  // No bounds check: x and y must lie inside the window.
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  // Bytes from one row to the next, at four bytes a pixel with no padding.
  std::ptrdiff_t Pitch() const { return static_cast<std::ptrdiff_t>(width) * 4; }
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
};

struct Frame {
  // Palette indices from a seeded generator, so the same seed gives the same frame on every run.
  Frame(int w, int h, unsigned seed)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {
    std::mt19937 random(seed);
    for (std::uint8_t& pixel : pixels) pixel = static_cast<std::uint8_t>(random());
  }
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
};

// The top byte of every colour is 0xFF, so none can equal the window's fill 0x12345678. Blending
// two of them keeps that byte at 0xFF too.
std::array<std::uint32_t, 256> Colours() {
  std::array<std::uint32_t, 256> colours{};
  std::mt19937 random(7);
  for (std::uint32_t& colour : colours) colour = 0xFF000000U | (random() & 0xFFFFFFU);
  return colours;
}

// The sharp scaling written the plain way: the frame enlarged by whole pixels to the
// sharp size, then sampled linearly at each screen pixel's centre.
std::uint32_t Expected(const Frame& frame, const std::array<std::uint32_t, 256>& colours,
                       const ScreenFit& fit, int x, int y) {
  // A sharp size of 0 means no smoothing step. Taking the fit's own size instead makes each sample
  // land exactly on one sharp pixel, with a blend part of 0.
  const int sharp_w = fit.sharp_width > 0 ? fit.sharp_width : fit.width;
  const int sharp_h = fit.sharp_height > 0 ? fit.sharp_height : fit.height;
  // Looks up the frame pixel under a sharp pixel by integer division. With 20 rows enlarged to
  // 100, sharp rows 0 to 4 give frame row 0 and row 5 gives frame row 1.
  auto sharp_pixel = [&](int sx, int sy) {
    return colours[frame
                       .pixels[static_cast<std::size_t>(sy * frame.height / sharp_h) * frame.width +
                               sx * frame.width / sharp_w]];
  };
  // Finds the two sharp pixels around a screen pixel's centre and the share of the second. For 96
  // sharp pixels shown on 72, screen pixel 1 has its centre at 1.5 * 96 / 72 - 0.5 = 1.5, so first
  // is 1 and part is 0.5. The limits keep the centre from falling before the first sharp pixel and
  // give the last one no neighbour to blend with.
  auto place = [](int at, int size, int sharp, int& first, double& part) {
    const double centre = std::max(0.0, (at + 0.5) * sharp / size - 0.5);
    first = std::min(static_cast<int>(centre), sharp - 1);
    part = first == sharp - 1 ? 0.0 : centre - first;
  };
  int sx = 0;
  int sy = 0;
  double fx = 0;
  double fy = 0;
  place(x, fit.width, sharp_w, sx, fx);
  place(y, fit.height, sharp_h, sy, fy);
  std::uint32_t result = 0;
  // Each byte of the colour is blended by itself, across first and then down, and rounded only
  // once at the end.
  for (int lane = 0; lane < 32; lane += 8) {
    auto channel = [&](int px, int py) {
      // On the last column or row the neighbour at +1 does not exist. Its weight is 0 there, but
      // it is still looked up, so the index has to be held in range.
      return static_cast<double>(
          (sharp_pixel(std::min(px, sharp_w - 1), std::min(py, sharp_h - 1)) >> lane) & 0xFF);
    };
    const double top = channel(sx, sy) * (1 - fx) + channel(sx + 1, sy) * fx;
    const double bottom = channel(sx, sy + 1) * (1 - fx) + channel(sx + 1, sy + 1) * fx;
    result |= static_cast<std::uint32_t>(std::lround(top * (1 - fy) + bottom * fy)) << lane;
  }
  return result;
}

// True when no byte differs by more than 2: 0x10 and 0x12 are near, 0x10 and 0x13 are not. The
// bytes become int before the subtraction because an unsigned difference would wrap.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (int lane = 0; lane < 32; lane += 8) {
    if (std::abs(static_cast<int>((a >> lane) & 0xFF) - static_cast<int>((b >> lane) & 0xFF)) > 2) {
      return false;
    }
  }
  return true;
}

TEST(PixelScaler, WholePixelsAndTheSharpScalingAsTheFilterGivesThem) {
  struct Case {
    const char* what;
    int frame_w, frame_h;
    ScreenFit fit;
  };
  const Case cases[] = {
      {"whole pixels, twice", 32, 24, {3, 2, 64, 48, 0, 0}},
      {"whole pixels, across and down apart", 32, 20, {0, 0, 96, 80, 0, 0}},
      {"a picture stretched to 4:3, 4 x 4.8", 32, 20, {1, 1, 128, 96, 128, 100}},
      {"enlarged 3x and smoothed down", 32, 24, {0, 5, 72, 54, 96, 72}},
      {"smaller than the frame", 32, 24, {0, 0, 20, 15, 32, 24}},
  };
  const auto colours = Colours();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Frame frame(c.frame_w, c.frame_h, 1);
    // The window reaches 2 pixels past the fit on the right and 3 below, besides the fit's own
    // offset, so drawing beyond the edges hits the fill colour and is noticed.
    Window window(c.fit.x + c.fit.width + 2, c.fit.y + c.fit.height + 3);
    PixelScaler scaler;
    ASSERT_TRUE(scaler.Prepare(c.fit, frame.width, frame.height));
    const PixelScaler::Rect drawn = scaler.Draw(frame.pixels, colours, {0, 0, c.frame_w, c.frame_h},
                                                window.Bytes(), window.Pitch());
    EXPECT_EQ(drawn, (PixelScaler::Rect{c.fit.x, c.fit.y, c.fit.width, c.fit.height}));
    for (int y = 0; y < window.height; ++y) {
      for (int x = 0; x < window.width; ++x) {
        const bool inside =
            x >= c.fit.x && x < c.fit.x + c.fit.width && y >= c.fit.y && y < c.fit.y + c.fit.height;
        if (!inside) {
          ASSERT_EQ(window.At(x, y), 0x12345678U) << "outside the screen at " << x << "," << y;
          continue;
        }
        const std::uint32_t expected = Expected(frame, colours, c.fit, x - c.fit.x, y - c.fit.y);
        // Without a smoothing step nothing is blended, so the colours must match exactly. Blended
        // ones may differ by rounding.
        if (c.fit.sharp_width == 0) {
          ASSERT_EQ(window.At(x, y), expected) << x << "," << y;
        } else {
          ASSERT_TRUE(Near(window.At(x, y), expected))
              << x << "," << y << ": " << std::hex << window.At(x, y) << " not near " << expected;
        }
      }
    }
  }
}

// Draws the same changed frame twice over copies of the old window, once whole and once only in
// the changed area, and requires equal results. The rectangle Draw returns must also hold every
// pixel that changed.
TEST(PixelScaler, AChangedAreaDrawsWhatAWholeDrawingWouldAndSaysWhere) {
  const auto colours = Colours();
  for (const ScreenFit& fit : {ScreenFit{0, 0, 64, 48, 0, 0}, ScreenFit{2, 0, 128, 96, 128, 100},
                               ScreenFit{0, 0, 72, 54, 96, 72}}) {
    // The sharp height has to be a whole multiple of the frame's rows: 100 is 5 x 20, while 48 and
    // 72 are 2 x 24 and 3 x 24.
    const int frame_h = fit.sharp_height == 100 ? 20 : 24;
    Frame frame(32, frame_h, 3);
    PixelScaler scaler;
    ASSERT_TRUE(scaler.Prepare(fit, frame.width, frame.height));
    Window before(fit.x + fit.width, fit.height);
    scaler.Draw(frame.pixels, colours, {0, 0, frame.width, frame.height}, before.Bytes(),
                before.Pitch());
    // A few pixels change, among them the last row and column.
    const PixelScaler::Rect area{29, frame_h - 4, 3, 4};
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        // The XOR with a nonzero value gives every pixel in the area a different index.
        frame.pixels[static_cast<std::size_t>(y) * frame.width + x] ^= 0x5A;
      }
    }
    Window whole = before;
    scaler.Draw(frame.pixels, colours, {0, 0, frame.width, frame.height}, whole.Bytes(),
                whole.Pitch());
    // Starting from the old picture matters: a pixel the partial drawing misses keeps its old
    // colour and fails the comparison.
    Window changed = before;
    const PixelScaler::Rect drawn =
        scaler.Draw(frame.pixels, colours, area, changed.Bytes(), changed.Pitch());
    ASSERT_EQ(changed.pixels, whole.pixels);
    for (int y = 0; y < whole.height; ++y) {
      for (int x = 0; x < whole.width; ++x) {
        if (whole.At(x, y) == before.At(x, y)) continue;
        ASSERT_TRUE(x >= drawn.x && x < drawn.x + drawn.width && y >= drawn.y &&
                    y < drawn.y + drawn.height)
            << "a change at " << x << "," << y << " outside the part said drawn";
      }
    }
    // Returning the whole screen would satisfy the check above, so the rectangle must also be
    // small. For the 64 x 48 fit the limit is 3072 / 8 = 384 pixels, and the 3 x 4 area at twice
    // the size covers 6 x 8 = 48.
    EXPECT_LT(drawn.width * drawn.height, fit.width * fit.height / 8);
  }
}

TEST(PixelScaler, EveryFramePixelKeepsASharpCore) {
  // 200 rows stretched to 960 through 1000: each row is shown unblended somewhere, and a
  // screen row blends at most two neighbouring rows.
  const std::vector<PixelScaler::Tap> taps = PixelScaler::Taps(960, 1000, 200);
  std::vector<int> plain(200, 0);
  for (std::size_t j = 0; j < taps.size(); ++j) {
    const PixelScaler::Tap& tap = taps[j];
    // Weight 0 means the screen row shows tap.first alone. Otherwise the second row must be the
    // one directly below.
    if (tap.weight == 0) {
      ++plain[tap.first];
    } else {
      EXPECT_EQ(tap.second, tap.first + 1) << j;
    }
    if (j > 0) {
      // The rows may repeat but never go backwards down the screen.
      EXPECT_GE(tap.first, taps[j - 1].first) << j;
    }
  }
  // A frame row is 5 sharp rows tall, so centres within a stretch of 4 sharp rows are unblended.
  // Screen rows step by 1000 / 960, about 1.04, so at least three of them land in that stretch.
  for (int row = 0; row < 200; ++row) EXPECT_GE(plain[static_cast<std::size_t>(row)], 3) << row;
  // A whole multiple, with or without the smoothing step, is whole pixels.
  for (const int sharp : {0, 1280}) {
    const std::vector<PixelScaler::Tap> across = PixelScaler::Taps(1280, sharp, 320);
    for (std::size_t j = 0; j < across.size(); ++j) {
      // 1280 / 320 is 4, so screen pixels 0 to 3 show frame pixel 0 and pixel 1279 shows 319. An
      // unblended tap names the same pixel twice.
      ASSERT_EQ(across[j], (PixelScaler::Tap{static_cast<std::uint16_t>(j / 4),
                                             static_cast<std::uint16_t>(j / 4), 0}));
    }
  }
}

}  // namespace
}  // namespace vandrelmoor
