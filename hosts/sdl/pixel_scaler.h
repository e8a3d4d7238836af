// SPDX-License-Identifier: GPL-2.0-or-later
// The frame's colour indices straight into a window's 32-bit pixels, at the place and size
// that FitScreen chose: whole pixels, or whole pixels smoothed to the screen's size (the
// sharp scaling: each frame pixel enlarged by a whole multiple, then filtered linearly to
// the screen, so every pixel keeps a sharp core and only its edges blend).
//
// One pass from the indices to the window, for the changed part only: the texture way
// converts the frame's colours, enlarges the whole picture and filters all of it again at
// every update (a 320 x 200 picture in a 2x window: two million pixels each time).
// Plain data, no window system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "hosts/sdl/screen_fit.h"

namespace vandrelmoor {

class PixelScaler {
 public:
  using Rect = WindowRect;

  // Where each of the screen's columns and rows takes its colour from: one frame pixel,
  // or two neighbours blended with `weight` / 256 of the second.
  struct Tap {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t weight = 0;  // 0..255: 0 is the first alone
    friend bool operator==(const Tap&, const Tap&) = default;
  };

  // Prepares for a frame of `frame_width` x `frame_height` shown at `fit` (nothing to do
  // when that is what it was prepared for). False when the fit is empty.
  bool Prepare(const ScreenFit& fit, int frame_width, int frame_height);

  // Draws what the frame's `area` (its pixels) reaches of the screen into `out` (the
  // window's pixels, `pitch` bytes a row; the fit's place is in them), the colours
  // mapped to the window's pixel values by `colours`. Returns the window's part drawn.
  // Each 8-bit lane of a pixel value is blended on its own: any 32-bit format with 8-bit
  // channels.
  Rect Draw(std::span<const std::uint8_t> pixels, const std::array<std::uint32_t, 256>& colours,
            const Rect& area, std::uint8_t* out, std::ptrdiff_t pitch) const;

  // The taps of `size` screen pixels showing `frame` pixels enlarged to `sharp` first (0:
  // straight, `size` a multiple of `frame`).
  static std::vector<Tap> Taps(int size, int sharp, int frame);

  const std::vector<Tap>& Columns() const { return columns_; }
  const std::vector<Tap>& Rows() const { return rows_; }

 private:
  // The screen's range [begin, end) whose taps reach the frame's [first, last).
  static void Reach(const std::vector<Tap>& taps, int first, int last, int& begin, int& end);
  void DrawRow(const std::uint8_t* source, const std::array<std::uint32_t, 256>& colours, int begin,
               int end, std::uint32_t* out) const;

  ScreenFit fit_{};
  int frame_width_ = 0;
  int frame_height_ = 0;
  std::vector<Tap> columns_;
  std::vector<Tap> rows_;
  int whole_columns_ = 0;  // every column a plain copy, this many to a frame pixel; else 0
};

}  // namespace vandrelmoor
