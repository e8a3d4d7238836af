// SPDX-License-Identifier: GPL-2.0-or-later
// The game's tunes, as the title, the outcome sequences and the ending play them.
#pragma once

#include <array>
#include <string_view>

namespace vandrelmoor::testing {

// Note strings kept as compile-time text, with one definition shared by each source that includes
// them. The longer tunes are split into consecutive strings whose order matters, since a run of >
// or < may end one string and bear on the next.
inline constexpr std::array<std::string_view, 7> kTitleTune = {
    "a10b10c12d12e13a14d15f15e15g16c16d18a17d19e20",
    "g20a20>a20d20e20f20g20c20<<a20d20e20c20g20a20",
    "<g20e20d20c20a20e20f20c20g20",
    "g20a20>a20d20e20f20g20c20<<a20d20e20c20g20a20",
    "<g20e20d20c20a20e20f20c20g20>>>",
    "g20a20>a20d20e20f20g20c20<<a20d20e20c20g20a20",
    "<g20e20d20c20a20e20f20c20g20a20a20",
};
inline constexpr std::string_view kVictoryJingle = "a20c20d20e20d20a20c20d20";
// The two strings differ by the leading < of the second, which offsets the single > inside the
// first.
inline constexpr std::array<std::string_view, 2> kEndingTune = {
    "a20a20d20e20f20a20c20a20e20>a20d20e20f20g20",
    "<a20a20d20e20f20a20c20a20e20>a20d20e20f20g20",
};
inline constexpr std::string_view kDefeatTune = "a9d9d9g9e9e9c9a9";

}  // namespace vandrelmoor::testing
