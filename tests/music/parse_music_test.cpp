// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/music_parse.h"
#include "tests/music/tunes.h"

namespace vandrelmoor {
namespace {

using testing::kEndingTune;
using testing::kTitleTune;
using testing::kVictoryJingle;

// Checks how ParseMusic turns a music string into pitches and microsecond durations, and how the
// MusicState passed to it carries the octave on to the next string. Sounds cuts the parsed notes
// down to Sounded values that compare exactly, while the rounding tests read or add up the notes
// themselves. The tests on whole tunes share one state over several calls, so their expected
// pitches hold only in the order in which the strings are parsed.
struct Sounded {
  int hz;
  std::int64_t tone_us;
  std::int64_t rest_us;
  friend bool operator==(const Sounded&, const Sounded&) = default;
};

std::ostream& operator<<(std::ostream& os, const Sounded& s) {
  return os << "{" << s.hz << " Hz, " << s.tone_us << " us, " << s.rest_us << " us}";
}

// Drops tone_ms and rest_ms, floating-point values that need a tolerance, so that whole vectors
// can be compared with ==.
std::vector<Sounded> Sounds(const std::vector<MusicNote>& notes) {
  std::vector<Sounded> out;
  for (const MusicNote& n : notes) out.push_back({n.hz, n.tone_us, n.rest_us});
  return out;
}

std::int64_t TotalUs(const std::vector<MusicNote>& notes) {
  std::int64_t total = 0;
  for (const MusicNote& n : notes) total += n.tone_us + n.rest_us;
  return total;
}

struct StringCase {
  const char* name;
  int octave_before;
  std::string music;
  std::vector<Sounded> expected;
  int octave_after;
};

// Quarter notes at tempo 120: 0.4375 s of tone, 0.0625 s of silence.
constexpr Sounded kQuarterA4{1760, 437'500, 62'500};

TEST(ParseMusic, StringsSoundTheirNotes) {
  // A length counts when it lies in 1 to 64; a missing, zero or larger one falls back to the
  // state's default of 4. Blanks and tabs inside a number are passed over, so " a 2 0" is a20, but
  // another character ends it: in "a#20x!" the a is a quarter and the 20 belongs to no note.
  const std::vector<StringCase> cases = {
      {"twentieth note", 4, "a20", {{1760, 87'500, 12'500}}, 4},
      {"no length is a quarter", 4, "a", {kQuarterA4}, 4},
      {"whole note", 4, "a1", {{1760, 1'750'000, 250'000}}, 4},
      {"sixty-fourth note", 4, "a64", {{1760, 27'344, 3'906}}, 4},
      {"length 0 is the default", 4, "a0", {kQuarterA4}, 4},
      {"length 65 is the default", 4, "a65", {kQuarterA4}, 4},
      {"length 100 is the default", 4, "a100", {kQuarterA4}, 4},
      {"huge length is the default", 4, "a99999999999999999999999999999", {kQuarterA4}, 4},
      {"leading zeros", 4, "a0020", {{1760, 87'500, 12'500}}, 4},
      {"up at the top octave", 6, ">", {}, 6},
      {"down at the bottom octave", 0, "<", {}, 0},
      {"many ups stop at 6", 4, ">>>>>>>>a20", {{7040, 87'500, 12'500}}, 6},
      {"many downs stop at 0", 4, "<<<<<<<<a20", {{110, 87'500, 12'500}}, 0},
      {"octave step between notes",
       4,
       "a20>a20<<a20",
       {{1760, 87'500, 12'500}, {3520, 87'500, 12'500}, {880, 87'500, 12'500}},
       3},
      {"blanks and tabs", 4, " a 2 0\t>\tb ", {{1760, 87'500, 12'500}, {3951, 437'500, 62'500}}, 5},
      {"empty string", 4, "", {}, 4},
      {"junk skipped", 4, "a#20x!", {kQuarterA4}, 4},
      {"other commands skipped", 4, "o2l8t60p4", {}, 4},
      {"digits without a note", 4, "20a", {kQuarterA4}, 4},
      {"lines, nul and high bytes", 4, std::string("\na\0\xff\x80", 5), {kQuarterA4}, 4},
      {"h is no note", 4, "h20", {}, 4},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    MusicState state;
    state.octave = c.octave_before;
    EXPECT_EQ(Sounds(ParseMusic(state, c.music)), c.expected);
    EXPECT_EQ(state.octave, c.octave_after);
    EXPECT_EQ(state.default_length, 4);
    EXPECT_EQ(state.tempo, 120);
  }
}

TEST(ParseMusic, CapitalsPlayAsSmallLetters) {
  // Separate states, because a call can move the octave: with a shared one, the second spelling
  // could start in the wrong octave.
  MusicState small;
  MusicState capital;
  for (std::string_view s : kTitleTune) {
    std::string upper(s);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ParseMusic(capital, upper), ParseMusic(small, s)) << upper;
    EXPECT_EQ(capital.octave, small.octave);
  }
}

TEST(ParseMusic, PitchesRoundHalvesUp) {
  struct Case {
    char letter;
    int octave;
    int hz;
  };
  // Each octave down halves the frequency, and a half goes up: c is 4186 in octave 6, so octave 4
  // has 4186 / 4 = 1046.5, which becomes 1047. A capital gives the same pitch, while a letter that
  // is no note or an octave past 6 gives 0.
  const std::vector<Case> cases = {
      {'c', 4, 1047},
      {'d', 4, 1175},
      {'e', 4, 1319},
      {'f', 4, 1397},
      {'g', 4, 1568},
      {'a', 4, 1760},
      {'b', 4, 1976},
      {'a', 0, 110},
      {'a', 1, 220},
      {'a', 2, 440},
      {'c', 6, 4186},
      {'b', 6, 7902},
      {'c', 0, 65},
      {'b', 0, 123},
      {'g', 0, 98},
      // Exact halves: 4699 / 2 and 5588 / 8.
      {'d', 5, 2350},
      {'f', 3, 699},
      {'E', 2, 330},
      {'x', 4, 0},
      {'a', 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteHz(c.letter, c.octave), c.hz) << c.letter << " in octave " << c.octave;
  }
}

TEST(ParseMusic, LengthsOfTheGamesTunes) {
  // 2 / n seconds, 7/8 sounding; each rounded from the note's exact start.
  struct Case {
    int n;
    std::int64_t tone_us;
    std::int64_t rest_us;
    double tone_ms;
  };
  // For n = 12 the tone ends at 145833.33 us and the note at 166666.67 us, rounded to 145833 and
  // 166667. The rest is the difference, 20834, although its own length of 20833.33 would round to
  // 20833.
  const std::vector<Case> cases = {
      {9, 194'444, 27'778, 194.444444},  {10, 175'000, 25'000, 175.0},
      {12, 145'833, 20'834, 145.833333}, {13, 134'615, 19'231, 134.615385},
      {14, 125'000, 17'857, 125.0},      {15, 116'667, 16'666, 116.666667},
      {16, 109'375, 15'625, 109.375},    {17, 102'941, 14'706, 102.941176},
      {18, 97'222, 13'889, 97.222222},   {19, 92'105, 13'158, 92.105263},
      {20, 87'500, 12'500, 87.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    MusicState state;
    const auto notes = ParseMusic(state, "c" + std::to_string(c.n));
    ASSERT_EQ(notes.size(), 1U);
    EXPECT_EQ(notes[0].tone_us, c.tone_us);
    EXPECT_EQ(notes[0].rest_us, c.rest_us);
    EXPECT_NEAR(notes[0].tone_ms, c.tone_ms, 1e-6);
    // Tone and rest are 7/8 and 1/8 of the note, so the unrounded rest is a seventh of the tone.
    EXPECT_NEAR(notes[0].rest_ms, c.tone_ms / 7.0, 1e-6);
  }
}

TEST(ParseMusic, RoundingDoesNotDrift) {
  // Thirty twelfth notes last exactly 5 s, although each one is 166666.67 us long.
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "e12";
  MusicState state;
  const auto notes = ParseMusic(state, thirty);
  ASSERT_EQ(notes.size(), 30U);
  // Rounding every note alone would give 30 * 166667 = 5000010 us.
  EXPECT_EQ(TotalUs(notes), 5'000'000);
  for (const MusicNote& n : notes) {
    EXPECT_NEAR(n.tone_us, 145'833, 1);
    EXPECT_NEAR(n.rest_us, 20'833, 1);
  }

  // The title tune's first string: the sum of 2 / n s over its lengths.
  MusicState title;
  EXPECT_EQ(TotalUs(ParseMusic(title, kTitleTune[0])), 2'114'058);
}

TEST(ParseMusic, DefaultLengthComesFromTheState) {
  MusicState state;
  state.default_length = 8;
  // At length 8 a note lasts 0.25 s, split into 218750 and 31250 us; no length, 0 and 70 must all
  // use it. The parentheses around the vector keep the commas in its braces from splitting the
  // macro's arguments.
  EXPECT_EQ(Sounds(ParseMusic(state, "a a0 a70")),
            (std::vector<Sounded>(3, {1760, 218'750, 31'250})));
}

TEST(ParseMusic, TitleTuneCarriesTheOctave) {
  // The pitch of each string's first note shows the octave it starts in.
  MusicState state;
  // Follows the < and > signs: the second string goes 4, 5, 3 and the third drops to 2. The fifth
  // drops from 1 to 0 before its first note and ends with >>>, which leaves 3 for the sixth.
  const std::vector<int> octave_after = {4, 3, 2, 1, 3, 2, 1};
  const std::vector<int> first_hz = {1760, 1568, 392, 392, 98, 784, 196};
  for (std::size_t i = 0; i < kTitleTune.size(); ++i) {
    SCOPED_TRACE(kTitleTune[i]);
    const auto notes = ParseMusic(state, kTitleTune[i]);
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front().hz, first_hz[i]);
    EXPECT_EQ(state.octave, octave_after[i]);
    if (i == 4) {
      // The fifth string sounds wholly in octave 0, whose highest note is b at 123 Hz.
      for (const MusicNote& n : notes) EXPECT_LE(n.hz, 123);
    }
  }
  // The victory jingle after the title: octave 1.
  const auto jingle = ParseMusic(state, kVictoryJingle);
  ASSERT_FALSE(jingle.empty());
  EXPECT_EQ(jingle.front().hz, 220);
  EXPECT_EQ(state.octave, 1);
}

TEST(ParseMusic, EndingTuneOctaves) {
  MusicState state;
  const auto jingle = ParseMusic(state, kVictoryJingle);
  ASSERT_FALSE(jingle.empty());
  EXPECT_EQ(jingle.front().hz, 1760);
  EXPECT_EQ(state.octave, 4);

  const auto first = ParseMusic(state, kEndingTune[0]);
  ASSERT_EQ(first.size(), 14U);
  EXPECT_EQ(first[8].hz, 1319);  // e20 before ">"
  EXPECT_EQ(first[9].hz, 3520);  // a20 after it
  EXPECT_EQ(first.back().hz, 3136);
  EXPECT_EQ(state.octave, 5);

  const auto second = ParseMusic(state, kEndingTune[1]);
  ASSERT_EQ(second.size(), 14U);
  // The string opens with <, so it drops from the 5 left behind to 4, where a is 1760 Hz; its
  // later > brings back 5.
  EXPECT_EQ(second.front().hz, 1760);
  EXPECT_EQ(second.back().hz, 3136);
  EXPECT_EQ(state.octave, 5);
}

}  // namespace
}  // namespace vandrelmoor
