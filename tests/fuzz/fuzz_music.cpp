// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary bytes as music strings: no crash, the octave stays in range, and no string
// sounds longer than its notes, each at most a whole note (2 s at tempo 120, 7.5 s at the
// slowest tempo a hand-set state can ask for).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/music_parse.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Run(vandrelmoor::MusicState& state, std::string_view music, std::int64_t whole_note_us) {
  const auto notes = vandrelmoor::ParseMusic(state, music);
  Check(state.octave >= 0 && state.octave <= 6);
  Check(notes.size() <= music.size());
  std::int64_t total_us = 0;
  for (const auto& note : notes) {
    Check(note.hz >= 65 && note.hz <= 7902);
    Check(note.tone_us > 0 && note.rest_us > 0);
    Check(note.tone_us + note.rest_us <= whole_note_us + 1);
    total_us += note.tone_us + note.rest_us;
  }
  Check(total_us <= static_cast<std::int64_t>(notes.size()) * whole_note_us);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view music(reinterpret_cast<const char*>(data), size);
  vandrelmoor::MusicState start;
  Run(start, music, 2'000'000);
  // The same bytes again from where the first pass left the octave, as the next call does.
  Run(start, music, 2'000'000);
  // A state set by hand to anything at all plays safely too.
  if (size >= 3) {
    vandrelmoor::MusicState odd;
    odd.octave = static_cast<std::int8_t>(data[0]);
    odd.default_length = static_cast<std::int8_t>(data[1]);
    odd.tempo = static_cast<std::int8_t>(data[2]) * 3;
    Run(odd, music.substr(3), 7'500'000);
  }
  return 0;
}
