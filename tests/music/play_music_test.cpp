// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/music.h"
#include "console/trace.h"
#include "tests/music/tunes.h"
#include "tests/support/test_host.h"

namespace vandrelmoor {
namespace {

using testing::TestHost;

// Every sound starts where the previous one ended; returns where the last one ends.
std::int64_t CheckContiguous(const std::vector<TestHost::SoundCall>& sounds, std::int64_t from) {
  std::int64_t at = from;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(sounds[i].start_us, at) << "sound " << i;
    // Goes on from where this sound really ended, so one gap is reported once instead of at each
    // later sound.
    at = sounds[i].start_us + sounds[i].duration_us;
  }
  return at;
}

TEST(PlayMusic, SoundsEachToneThenItsRest) {
  TestHost host;
  Console console(host, nullptr);
  PlayMusic(console, "a20B9");

  // A rest is a sound of 0 Hz. The B starts at 100000 us: its tone ends at 294444.44 and the note
  // at 322222.22, which rounds to 194444 and 27778.
  const std::vector<std::pair<int, std::int64_t>> expected = {
      {1760, 87'500}, {0, 12'500}, {1976, 194'444}, {0, 27'778}};
  ASSERT_EQ(host.Sounds().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(host.Sounds()[i].hz, expected[i].first) << i;
    EXPECT_EQ(host.Sounds()[i].duration_us, expected[i].second) << i;
  }
  EXPECT_EQ(CheckContiguous(host.Sounds(), 0), 322'222);
  // The caller is held until the last rest has passed.
  EXPECT_EQ(console.TimelineUs(), 322'222);
  EXPECT_EQ(host.Now(), 322'222);
  for (const TestHost::WaitCall& w : host.Waits()) EXPECT_EQ(w.kind, WaitKind::Sound);
}

TEST(PlayMusic, TimelineAdvancesByTheExactTotal) {
  struct Case {
    std::string_view music;
    std::int64_t total_us;
  };
  // Eight ninth notes: 16 / 9 s, though every single one is 222222.2 us long.
  const std::vector<Case> cases = {
      {testing::kDefeatTune, 1'777'778},
      {testing::kVictoryJingle, 800'000},
      {testing::kEndingTune[0], 1'400'000},
      {testing::kTitleTune[0], 2'114'058},
      {">", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    TestHost host;
    // The clock is moved before the console is built, so a timeline that started at 0 would fail
    // the check of the first sound.
    host.SetNow(5'000'000);
    Console console(host, nullptr);
    PlayMusic(console, c.music);
    // With no sounds the helper returns the start it was given, which fits the cases whose total
    // is 0.
    EXPECT_EQ(CheckContiguous(host.Sounds(), 5'000'000), 5'000'000 + c.total_us);
    EXPECT_EQ(console.TimelineUs(), 5'000'000 + c.total_us);
  }
}

TEST(PlayMusic, OctaveCarriesFromCallToCall) {
  TestHost host;
  Console console(host, nullptr);
  for (std::string_view s : testing::kTitleTune) PlayMusic(console, s);
  EXPECT_EQ(console.Music().octave, 1);
  // Index of the jingle's first sound, which is a tone, since a note's tone comes before its rest.
  // The title ends in octave 1, where a is 220 Hz rather than 1760.
  const std::size_t before = host.Sounds().size();
  PlayMusic(console, testing::kVictoryJingle);
  ASSERT_GT(host.Sounds().size(), before);
  EXPECT_EQ(host.Sounds()[before].hz, 220);
}

TEST(PlayMusic, TraceHasToneAndRestLines) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("play_music_test_" + std::to_string(::getpid()) + ".jsonl");
  // Clears a file left under the same name, since the line count below must come from this run
  // alone.
  std::filesystem::remove(path);
  {
    TestHost host;
    Trace trace(path.string(), "VANDREL");
    Console console(host, &trace);
    PlayMusic(console, "a20 d9");
  }
  // The block above has ended, so the trace is destroyed before its file is read.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::filesystem::remove(path);

  // Compared as prefixes. The time t is cut to whole milliseconds, so 87.5 becomes 87 and 294.444
  // becomes 294, while ms keeps the unrounded length: 27.7777 and further digits, not the 27.778
  // of the rounded rest.
  const std::vector<std::string> expected = {
      R"({"t":0,"program":"VANDREL","ev":"tone","hz":1760,"ms":87.5})",
      R"({"t":87,"program":"VANDREL","ev":"rest","ms":12.5})",
      R"({"t":100,"program":"VANDREL","ev":"tone","hz":1175,"ms":194.4444)",
      R"({"t":294,"program":"VANDREL","ev":"rest","ms":27.7777)",
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
  }
}

}  // namespace
}  // namespace vandrelmoor
