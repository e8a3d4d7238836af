// SPDX-License-Identifier: GPL-2.0-or-later
// The palettes a VGA BIOS loads when it sets a mode.
#pragma once

#include <cstdint>

#include "console/host.h"

namespace vandrelmoor {

// The DAC's 6-bit component (0-63) as an 8-bit one, by bit replication: 63 becomes 255.
constexpr std::uint8_t Expand6To8(std::uint8_t component) {
  const unsigned c = component & 0x3FU;
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}

// Mode 12h: the 16 standard colours in entries 0-15; the rest black.
const Palette& ArenaPalette();
// Mode 13h: the 16 colours, 16 greys, nine groups of 24 hues and 8 blacks.
const Palette& PicturePalette();

}  // namespace vandrelmoor
