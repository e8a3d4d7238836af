// SPDX-License-Identifier: GPL-2.0-or-later
// Where the SDL host puts the screen in its window. Both modes fill a 4:3 screen, as on a
// VGA monitor (320 x 200 stretched to 320 x 240 for the mode 13h pictures).
#pragma once

namespace vandrelmoor {

// An area of the window, in its pixels.
struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct ScreenFit {
  int x = 0;  // the screen's place in the window, letterboxed
  int y = 0;
  int width = 0;
  int height = 0;
  // Sharp scaling: the frame is first enlarged by whole pixels to this size, then
  // smoothed down (or up) to width x height. 0: drawn straight at width x height.
  int sharp_width = 0;
  int sharp_height = 0;
  friend bool operator==(const ScreenFit&, const ScreenFit&) = default;
};

// `integer_only`: whole multiples of the frame's pixels only (across and down chosen
// apart, as near 4:3 as they come), centred with black around.
ScreenFit FitScreen(int window_width, int window_height, int frame_width, int frame_height,
                    bool integer_only);

}  // namespace vandrelmoor
