// SPDX-License-Identifier: GPL-2.0-or-later
// The code page 437 glyphs of the VGA character set, at 8 x 16 (ArenaMode) and 8 x 8
// (PictureMode). One byte per pixel row, the most significant bit the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace vandrelmoor {

extern const std::array<std::array<std::uint8_t, 16>, 256> kFont8x16;
extern const std::array<std::array<std::uint8_t, 8>, 256> kFont8x8;

}  // namespace vandrelmoor
