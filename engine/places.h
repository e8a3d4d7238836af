// SPDX-License-Identifier: GPL-2.0-or-later
// Where the fight happens on the 640 x 480 screen: the fighters' top-left corners (their
// 30 x 30 sprites, and the centre of the circles drawn on them) and the text rows the moves
// print on.
#pragma once

namespace vandrelmoor {

inline constexpr int kWarriorX = 130;
inline constexpr int kWarriorY = 200;
inline constexpr int kEnemyX = 500;
inline constexpr int kEnemyY = 200;
// The row the projectiles fly along, between the fighters.
inline constexpr int kProjectileRow = 13;
// The row of the moves' messages, under the fighters.
inline constexpr int kMessageRow = 25;

}  // namespace vandrelmoor
