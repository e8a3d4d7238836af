// SPDX-License-Identifier: GPL-2.0-or-later
// Writes pictures as GIF files with giflib's encoder, and reads them back to check them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paint.h"

namespace vandrelmoor::paint {

struct GifImage {
  int left = 0;
  int top = 0;
  int width = kWidth;
  int height = kHeight;
  bool interlaced = false;
  std::vector<Rgb6> local_colours;   // empty: the image uses the global table
  std::vector<std::uint8_t> pixels;  // width * height, row after row
};

struct GifPicture {
  std::vector<Rgb6> global_colours;  // empty: no global table
  std::vector<GifImage> images;
};

// The whole canvas, or the rectangle of it from (left, top), as one image.
GifImage ImageOf(const Canvas& canvas, int left = 0, int top = 0, int width = kWidth,
                 int height = kHeight);

// Writes `picture` to `path`; a table is padded with black to a power of two entries.
// Throws std::runtime_error on failure.
void WriteGif(const std::string& path, const GifPicture& picture);

// Reads `path` back with giflib's decoder and throws std::runtime_error unless it holds
// the same images, tables and placement as `picture`.
void CheckGif(const std::string& path, const GifPicture& picture);

}  // namespace vandrelmoor::paint
