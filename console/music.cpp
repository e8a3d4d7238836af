// SPDX-License-Identifier: GPL-2.0-or-later
// The music macro language's subset: parsing a string into notes and sounding them.
#include "console/music.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "console/console.h"
#include "console/music_parse.h"

namespace vandrelmoor {
namespace {

constexpr int kMinOctave = 0;
constexpr int kMaxOctave = 6;
constexpr int kMaxLength = 64;
// The language's tempo range; a state outside it plays at the start-up tempo.
constexpr int kMinTempo = 32;
constexpr int kMaxTempo = 255;
constexpr int kStartTempo = 120;
constexpr int kStartLength = 4;
// Digits beyond this value can no longer make a valid length; the rest are read and
// dropped so that a long run of digits cannot overflow.
constexpr int kNumberCap = 1000;
// The pitches of a to g in octave 6: the equal-tempered scale on a = 440 Hz.
constexpr std::array<int, 7> kOctaveSixHz = {7040, 7902, 4186, 4699, 5274, 5588, 6272};

// One note's full length in microseconds: 240 / (tempo x n) seconds, that is four
// quarter notes of 60 / tempo seconds each, divided by n.
double NoteLengthUs(int tempo, int n) {
  return 240e6 / (static_cast<double>(tempo) * n);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Rounds halves up; the running total is never negative.
std::int64_t RoundUs(double us) {
  return static_cast<std::int64_t>(std::floor(us + 0.5));
}

}  // namespace

int NoteHz(char letter, int octave) {
  const char c = Lower(letter);
  if (c < 'a' || c > 'g') return 0;
  const int base = kOctaveSixHz[static_cast<std::size_t>(c - 'a')];
  if (octave < kMinOctave || octave > kMaxOctave) return 0;
  const int shift = kMaxOctave - octave;
  if (shift == 0) return base;
  return (base + (1 << (shift - 1))) >> shift;
}

std::vector<MusicNote> ParseMusic(MusicState& state, std::string_view music) {
  if (state.octave < kMinOctave) state.octave = kMinOctave;
  if (state.octave > kMaxOctave) state.octave = kMaxOctave;
  const int default_length = (state.default_length >= 1 && state.default_length <= kMaxLength)
                                 ? state.default_length
                                 : kStartLength;
  const int tempo =
      (state.tempo >= kMinTempo && state.tempo <= kMaxTempo) ? state.tempo : kStartTempo;

  std::vector<MusicNote> notes;
  double elapsed_us = 0.0;  // exact time since the string's start
  std::int64_t rounded_us = 0;
  std::size_t i = 0;
  const auto skip_blanks = [&] {
    while (i < music.size() && IsBlank(music[i])) ++i;
  };
  while (i < music.size()) {
    const char c = Lower(music[i++]);
    if (c == '>') {
      if (state.octave < kMaxOctave) ++state.octave;
      continue;
    }
    if (c == '<') {
      if (state.octave > kMinOctave) --state.octave;
      continue;
    }
    const int hz = NoteHz(c, state.octave);
    if (hz == 0) continue;  // blanks and anything outside the subset

    skip_blanks();
    int n = 0;
    bool has_digits = false;
    while (i < music.size() && IsDigit(music[i])) {
      has_digits = true;
      if (n < kNumberCap) n = n * 10 + (music[i] - '0');
      ++i;
      skip_blanks();
    }
    if (!has_digits || n < 1 || n > kMaxLength) n = default_length;

    // Normal articulation: the tone sounds for the first 7/8, the last 1/8 is silent.
    const double length_us = NoteLengthUs(tempo, n);
    const double tone_exact_us = length_us * 7.0 / 8.0;
    MusicNote note;
    note.hz = hz;
    note.tone_ms = tone_exact_us / 1000.0;
    note.rest_ms = (length_us - tone_exact_us) / 1000.0;
    const std::int64_t tone_end = RoundUs(elapsed_us + tone_exact_us);
    elapsed_us += length_us;
    const std::int64_t note_end = RoundUs(elapsed_us);
    note.tone_us = tone_end - rounded_us;
    note.rest_us = note_end - tone_end;
    rounded_us = note_end;
    notes.push_back(note);
  }
  return notes;
}

void PlayMusic(Console& console, std::string_view music) {
  console.StartSound();
  for (const MusicNote& note : ParseMusic(console.Music(), music)) {
    console.NoteTone(note.hz, note.tone_ms);
    console.SoundFor(note.hz, note.tone_us);
    console.NoteRest(note.rest_ms);
    console.SoundFor(0, note.rest_us);
  }
}

}  // namespace vandrelmoor
