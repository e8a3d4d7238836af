// SPDX-License-Identifier: GPL-2.0-or-later
// Music strings: the game's subset of the music macro language on the tone generator.
#pragma once

#include <string_view>

namespace vandrelmoor {

class Console;

// Plays `music` (notes a-g with an optional length, ">" and "<") and returns once its
// notes have sounded. The octave carries over to the next call.
void PlayMusic(Console& console, std::string_view music);

}  // namespace vandrelmoor
