// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard's typematic repeat as the AT keyboard sets it at power-on: a held key
// sends its press again after 500 ms, then 10.9 times a second; only the key pressed last
// repeats.
#pragma once

#include <cstdint>

namespace vandrelmoor {

inline constexpr std::int64_t kTypematicDelayUs = 500'000;
inline constexpr std::int64_t kTypematicIntervalUs = 91'743;  // 1 / 10.9 s

}  // namespace vandrelmoor
