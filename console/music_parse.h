// SPDX-License-Identifier: GPL-2.0-or-later
// What a music string sounds, apart from sounding it: the notes with their pitch and
// their tone and rest durations, and the octave steps applied to the music state.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/music_state.h"

namespace vandrelmoor {

struct MusicNote {
  int hz = 0;
  // Whole microseconds, rounded from the exact running time since the string's start, so
  // that the sum of a string's durations never drifts from its exact total by 1 us or more.
  std::int64_t tone_us = 0;
  std::int64_t rest_us = 0;
  // The exact durations, for the trace (194.444... ms for the tone of a ninth note).
  double tone_ms = 0.0;
  double rest_ms = 0.0;
  friend bool operator==(const MusicNote&, const MusicNote&) = default;
};

// The pitch of note letter `letter` (a-g, either case) in `octave` (0-6): its octave-6
// frequency halved (6 - octave) times, rounded to the nearest hertz, halves up.
// 0 for anything else.
int NoteHz(char letter, int octave);

// The notes of `music` in order; ">" and "<" move `state`'s octave within 0..6.
// Blanks, tabs and every character outside the subset are skipped; a length outside
// 1-64 (or none) is the default length.
std::vector<MusicNote> ParseMusic(MusicState& state, std::string_view music);

}  // namespace vandrelmoor
