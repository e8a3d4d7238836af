// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a PNG back with libpng, for checking screenshots.
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vandrelmoor::testing {

// Reads a PNG in two passes: libpng's simplified interface converts the pixels to 8-bit RGB, and
// the low-level one fetches the bit depth and colour type stored in the file, which that
// conversion hides. At then gives single pixels and leaves the range check to its caller.
struct PngImage {
  int width = 0;
  int height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> At(int x, int y) const {
    // Rows are packed without padding: at width 320, pixel (5, 2) starts at (2 * 320 + 5) * 3 =
    // 1935.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// An empty image (width 0) when the file is no PNG.
inline PngImage ReadPng(const std::string& path) {
  PngImage image;
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&reader, path.c_str())) return image;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    image.bit_depth = png_get_bit_depth(png, info);
    image.colour_type = png_get_color_type(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
  }
  image.width = static_cast<int>(reader.width);
  image.height = static_cast<int>(reader.height);
  // Must be set before the resize, as PNG_IMAGE_SIZE depends on it.
  reader.format = PNG_FORMAT_RGB;
  image.rgb.resize(PNG_IMAGE_SIZE(reader));
  // Damaged pixel data also gives width 0, not a half-filled image.
  if (!png_image_finish_read(&reader, nullptr, image.rgb.data(), 0, nullptr)) image = {};
  return image;
}

}  // namespace vandrelmoor::testing
