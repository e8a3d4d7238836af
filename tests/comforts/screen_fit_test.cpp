// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/screen_fit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vandrelmoor {

void PrintTo(const ScreenFit& fit, std::ostream* out) {
  *out << fit.width << " x " << fit.height << " at " << fit.x << "," << fit.y << " sharp "
       << fit.sharp_width << " x " << fit.sharp_height;
}

namespace {

TEST(FitScreen, FourThirdsLetterboxedWithSharpPixels) {
  struct Case {
    int window_w, window_h, frame_w, frame_h;
    bool integer_only;
    ScreenFit fit;
  };
  const Case cases[] = {
      // Whole multiples of the arena are drawn straight.
      {1280, 960, 640, 480, false, {0, 0, 1280, 960, 0, 0}},
      {640, 480, 640, 480, false, {0, 0, 640, 480, 0, 0}},
      // Wider than 4:3: bars left and right; the arena is enlarged 3x, then smoothed down.
      {1920, 1080, 640, 480, false, {240, 0, 1440, 1080, 1920, 1440}},
      // Taller: bars above and below.
      {800, 1000, 640, 480, false, {0, 200, 800, 600, 1280, 960}},
      // The pictures' 320 x 200 fill the same 4:3 screen: 1280 x 960 is 4 x 4.8.
      {1280, 960, 320, 200, false, {0, 0, 1280, 960, 1280, 1000}},
      {1600, 1200, 320, 200, false, {0, 0, 1600, 1200, 0, 0}},
      // Smaller than the frame: smoothed down from the frame itself.
      {400, 300, 640, 480, false, {0, 0, 400, 300, 640, 480}},
      // Whole multiples only: the arena at the largest that fits, centred.
      {1920, 1080, 640, 480, true, {320, 60, 1280, 960, 0, 0}},
      {1279, 959, 640, 480, true, {319, 239, 640, 480, 0, 0}},
      // The pictures: 4 x 5 (1280 x 1000) is near 4:3; 5 x 5 would be too flat.
      {1920, 1080, 320, 200, true, {320, 40, 1280, 1000, 0, 0}},
      // 1280 x 960: 3 x 4 (960 x 800) rather than the flatter 4 x 4.
      {1280, 960, 320, 200, true, {160, 80, 960, 800, 0, 0}},
      // Nothing near 4:3 fits: the nearest, then the largest (2 x 2).
      {640, 480, 320, 200, true, {0, 40, 640, 400, 0, 0}},
      // A window smaller than the frame cannot hold whole multiples: 4:3 smoothed.
      {400, 300, 640, 480, true, {0, 0, 400, 300, 640, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitScreen(c.window_w, c.window_h, c.frame_w, c.frame_h, c.integer_only), c.fit)
        << c.frame_w << " x " << c.frame_h << " in " << c.window_w << " x " << c.window_h
        << (c.integer_only ? ", whole multiples" : "");
  }
}

}  // namespace
}  // namespace vandrelmoor
