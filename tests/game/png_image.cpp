// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/game/png_image.h"

#include <png.h>

#include <algorithm>

namespace vandrelmoor::game_test {

// Decodes PNG files into packed RGB bytes through libpng's simplified API and tests such images
// for black.
bool RgbImage::AllBlack() const {
  return std::all_of(rgb.begin(), rgb.end(), [](std::uint8_t c) { return c == 0; });
}

std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Set before the size is computed and the pixels are read: libpng converts to three bytes a
  // pixel, so 640 by 480 needs 921600 bytes.
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace vandrelmoor::game_test
