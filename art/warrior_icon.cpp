// SPDX-License-Identifier: GPL-2.0-or-later
#include "art/warrior_icon.h"

#include <algorithm>

#include "art/fighter_art.h"
#include "console/palette.h"

namespace vandrelmoor {
namespace {

// Accepts only upper-case hex digits; a lower-case letter or any other character gives 0 and so
// counts as background.
int Colour(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return 0;
}

}  // namespace

// Scans the grid once for the figure's bounds, then walks the icon's pixels and looks up the grid
// cell behind each one.
IconImage WarriorIcon(int size) {
  // The figure's bounding box; colour 0 is the arena's black behind it.
  int left = kSpriteSize, top = kSpriteSize, right = -1, bottom = -1;
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      if (Colour(kWarriorGrid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) == 0) {
        continue;
      }
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  IconImage icon;
  icon.size = std::max(size, 1);
  // Zero bytes mean alpha 0, so each pixel the loop below skips stays transparent.
  icon.rgba.assign(static_cast<std::size_t>(icon.size) * static_cast<std::size_t>(icon.size) * 4,
                   0);
  // right is still -1 when no cell has a colour; the icon is then returned fully transparent.
  if (right < 0) return icon;
  const int figure_w = right - left + 1;
  const int figure_h = bottom - top + 1;
  // Whole division keeps the pixels square: a longer side of 22 in a 64-pixel icon gives scale 2,
  // so 44 pixels with 10 left over on either side. Below the figure's size the scale stays 1, the
  // origin goes negative and the edges are cropped.
  const int scale = std::max(1, icon.size / std::max(figure_w, figure_h));
  const int origin_x = (icon.size - figure_w * scale) / 2;
  const int origin_y = (icon.size - figure_h * scale) / 2;
  const Palette& palette = ArenaPalette();
  for (int y = 0; y < icon.size; ++y) {
    for (int x = 0; x < icon.size; ++x) {
      const int gx = x - origin_x;
      const int gy = y - origin_y;
      // Must come before the divisions below: they round towards zero, so gx = -1 at scale 2 would
      // repeat column 0.
      if (gx < 0 || gy < 0 || gx >= figure_w * scale || gy >= figure_h * scale) continue;
      const int colour = Colour(kWarriorGrid[static_cast<std::size_t>(top + gy / scale)]
                                            [static_cast<std::size_t>(left + gx / scale)]);
      if (colour == 0) continue;
      const Rgb6& c = palette[static_cast<std::size_t>(colour)];
      std::uint8_t* pixel =
          &icon.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.size) +
                      static_cast<std::size_t>(x)) *
                     4];
      pixel[0] = Expand6To8(c.r);
      pixel[1] = Expand6To8(c.g);
      pixel[2] = Expand6To8(c.b);
      pixel[3] = 255;
    }
  }
  return icon;
}

}  // namespace vandrelmoor
