// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/palette.h"

#include <array>
#include <cstdint>

namespace vandrelmoor {
namespace {

// Builds both palettes at compile time from small tables, so the two accessors at the end only
// hand out references to constants. The picture palette starts as a copy of the arena palette and
// adds the grey ramp and the hue groups behind it. Components stay in the 6-bit range 0 to 63
// throughout.
constexpr std::array<Rgb6, 16> kStandardColours = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                 28, 32, 36, 40, 45, 50, 56, 63};

// Each group walks the hue wheel blue, magenta, red, yellow, green, cyan with one set of
// five levels: full intensity, then two darker groups, each at high, medium and low
// saturation.
constexpr std::array<std::array<std::uint8_t, 5>, 9> kGroupLevels = {{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// For j from 0 to 23, six runs of four entries each move one component while the others stay at
// low or high. A run stops one step short of the next pure hue, which opens the following run:
// with the first group, j = 5 gives {63, 0, 47} and j = 8 gives red, {63, 0, 0}.
constexpr Rgb6 HueEntry(const std::array<std::uint8_t, 5>& v, int j) {
  const std::uint8_t low = v[0];
  const std::uint8_t high = v[4];
  if (j < 4) return {v[j], low, high};
  if (j < 8) return {high, low, v[8 - j]};
  if (j < 12) return {high, v[j - 8], low};
  if (j < 16) return {v[16 - j], high, low};
  if (j < 20) return {low, high, v[j - 16]};
  return {low, v[24 - j], high};
}

constexpr Palette MakeArenaPalette() {
  Palette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = kStandardColours[i];
  return palette;
}

constexpr Palette MakePicturePalette() {
  Palette palette = MakeArenaPalette();
  for (int i = 0; i < 16; ++i) palette[16 + i] = {kGreys[i], kGreys[i], kGreys[i]};
  // The last entry written is 32 + 24 * 8 + 23 = 247.
  for (int k = 0; k < 9; ++k) {
    for (int j = 0; j < 24; ++j) palette[32 + 24 * k + j] = HueEntry(kGroupLevels[k], j);
  }
  return palette;  // 248-255 stay black
}

constexpr Palette kArenaPalette = MakeArenaPalette();
constexpr Palette kPicturePalette = MakePicturePalette();

}  // namespace

const Palette& ArenaPalette() {
  return kArenaPalette;
}
const Palette& PicturePalette() {
  return kPicturePalette;
}

}  // namespace vandrelmoor
