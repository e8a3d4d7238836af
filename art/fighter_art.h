// SPDX-License-Identifier: GPL-2.0-or-later
// The fighters' pictures. Each grid line is one image row of 30 hexadecimal digits, a
// colour number per pixel; the FighterArt text tables (" 00,04,12,...") are generated
// from these grids by tools/make_fighter_art and committed beside them.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace vandrelmoor {

inline constexpr int kSpriteSize = 30;

using SpriteGrid = std::array<std::string_view, kSpriteSize>;
// 30 rows of FighterArt text: one space, then 30 two-digit fields joined by ",".
using FighterArtRows = std::array<std::string_view, kSpriteSize>;

// The warrior, the same in every stage.
extern const SpriteGrid kWarriorGrid;
extern const FighterArtRows kWarriorArt;
// The enemy of each stage, index 0 for stage 1.
extern const std::span<const SpriteGrid> kEnemyGrids;
extern const std::span<const FighterArtRows> kEnemyArt;

}  // namespace vandrelmoor
