// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's own short messages ("Paused — press Pause to go on", a screenshot's
// name ...), drawn over the window's picture and never into the game's frame: a line of
// white text on a dark box, in the console's 8 x 16 font enlarged by whole pixels with the
// window, one line at the top of the window and one at its bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/screen_fit.h"

namespace vandrelmoor {

class MessageOverlay {
 public:
  using Rect = WindowRect;

  // The lines (UTF-8; "" for none). True when that changed what is shown.
  bool Set(std::string_view top, std::string_view bottom);
  bool Empty() const { return top_.empty() && bottom_.empty(); }
  const std::string& Top() const { return top_text_; }
  const std::string& Bottom() const { return bottom_text_; }

  // Where the lines' boxes lie in a window of `width` x `height` pixels.
  std::vector<Rect> Areas(int width, int height) const;
  // Draws the boxes into 32-bit pixels, `box` and `ink` being the pixel values of the box's
  // and the text's colours.
  void Draw(std::uint8_t* pixels, std::ptrdiff_t pitch, int width, int height, std::uint32_t box,
            std::uint32_t ink) const;

  // The text's dots as runs along rows, for drawing them as rectangles.
  std::vector<Rect> InkRuns(int width, int height) const;

  // The glyphs' enlargement in a window of this size: legible from the smallest window up.
  static int Scale(int width, int height);

 private:
  // One line as code page 437 glyphs.
  static std::string Glyphs(std::string_view utf8);
  Rect LineArea(const std::string& glyphs, bool at_top, int width, int height) const;

  std::string top_;  // glyphs
  std::string bottom_;
  std::string top_text_;  // as given
  std::string bottom_text_;
};

// Whether two rectangles share a pixel.
bool Overlap(const MessageOverlay::Rect& a, const MessageOverlay::Rect& b);

}  // namespace vandrelmoor
