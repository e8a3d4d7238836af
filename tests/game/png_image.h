// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots read back for the checks: 8-bit RGB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vandrelmoor::game_test {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3

  bool AllBlack() const;
};

// Nothing when the file is missing or no PNG.
std::optional<RgbImage> ReadPng(const std::filesystem::path& path);

}  // namespace vandrelmoor::game_test
