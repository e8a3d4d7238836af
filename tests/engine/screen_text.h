// SPDX-License-Identifier: GPL-2.0-or-later
// Reads ArenaMode text back from a frame by matching each 8 x 16 cell against the font,
// so that tests can state what the player sees as plain strings.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "console/font_cp437.h"

namespace vandrelmoor::testing {

// An ArenaMode frame as palette indices, row after row, 640 x 480.
using ArenaPixels = std::span<const std::uint8_t>;

inline constexpr int kArenaWidth = 640;

inline std::uint8_t Pixel(ArenaPixels pixels, int x, int y) {
  return pixels[static_cast<std::size_t>(y) * kArenaWidth + static_cast<std::size_t>(x)];
}

// The one ink colour of a text cell (1-based row and column), 0 for an empty cell and -1
// when the cell holds more than one colour.
inline int CellColour(ArenaPixels pixels, int row, int column) {
  int colour = 0;
  for (int dy = 0; dy < 16; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      const int value = Pixel(pixels, (column - 1) * 8 + dx, (row - 1) * 16 + dy);
      if (value == 0) continue;
      if (colour != 0 && value != colour) return -1;
      colour = value;
    }
  }
  return colour;
}

// The code page 437 character drawn in a cell: printable ASCII is preferred where glyphs
// look alike (an empty cell reads as a blank); '\0' when no glyph matches.
inline char CellCharacter(ArenaPixels pixels, int row, int column) {
  std::array<std::uint8_t, 16> bits{};
  for (int dy = 0; dy < 16; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      if (Pixel(pixels, (column - 1) * 8 + dx, (row - 1) * 16 + dy) != 0) {
        bits[static_cast<std::size_t>(dy)] |= static_cast<std::uint8_t>(0x80 >> dx);
      }
    }
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int code = 0; code < 256; ++code) {
      const bool ascii = code >= 32 && code < 127;
      if (ascii != (pass == 0)) continue;
      if (kFont8x16[static_cast<std::size_t>(code)] == bits) return static_cast<char>(code);
    }
  }
  return '\0';
}

// `length` characters of a text row from `column` on.
inline std::string TextAt(ArenaPixels pixels, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) text += CellCharacter(pixels, row, c);
  return text;
}

inline std::string TextRow(ArenaPixels pixels, int row) {
  return TextAt(pixels, row, 1, 80);
}

}  // namespace vandrelmoor::testing
