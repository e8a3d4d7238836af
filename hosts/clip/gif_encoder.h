// SPDX-License-Identifier: GPL-2.0-or-later
// The GIF89a format's pieces as an animation needs them: the header with a loop, one
// image (a rectangle of palette indices, its own colour table, its delay) and the
// trailer. The image data is LZW-coded with variable code sizes up to 12 bits, as every
// GIF decoder reads it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vandrelmoor::gif {

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// The logical screen, no global colour table, and the application extension that makes
// viewers loop the animation for ever.
void AppendHeader(std::string& out, int width, int height);

struct Image {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> indices;  // width * height, row after row
  // Its colour table: 2 to 256 entries, a power of two, covering every index used.
  std::span<const Colour> colours;
  int delay_cs = 0;  // hundredths of a second until the next image
};

// The image with its graphic control extension (its delay; left in place for the next
// image to draw over).
void AppendImage(std::string& out, const Image& image);

inline constexpr char kTrailer = 0x3B;

// The LZW-coded data of `indices` with the given minimum code size (2 to 8), as the
// sub-blocks of an image, the terminating empty one included.
void AppendImageData(std::string& out, std::span<const std::uint8_t> indices, int min_code_size);

}  // namespace vandrelmoor::gif
