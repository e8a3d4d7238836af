// The game's icon: the warrior's sprite, cut to the figure, scaled by whole pixels and
// centred on a square with its black background left transparent.
#pragma once

#include <cstdint>
#include <vector>

namespace vandrelmoor {

struct IconImage {
  int size = 0;
  std::vector<std::uint8_t> rgba;  // size * size pixels, row after row, 4 bytes each
};

// An icon `size` pixels square (at least the figure's own size, 22).
IconImage WarriorIcon(int size);

}  // namespace vandrelmoor
