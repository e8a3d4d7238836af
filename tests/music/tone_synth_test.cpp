// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/tone_synth.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/music_parse.h"
#include "hosts/sdl/wav_writer.h"
#include "tests/music/tunes.h"

namespace vandrelmoor {
namespace {

// Renders `strings` one after the other as a host would: each tone and rest ends where
// the running timeline says.
std::vector<std::int16_t> RenderTune(ToneSynth& synth, MusicState& state,
                                     const std::vector<std::string>& strings,
                                     std::vector<MusicNote>* played = nullptr) {
  std::vector<std::int16_t> samples;
  std::int64_t now_us = 0;
  for (const std::string& s : strings) {
    for (const MusicNote& n : ParseMusic(state, s)) {
      now_us += n.tone_us;
      synth.Render(n.hz, now_us, samples);
      now_us += n.rest_us;
      synth.Render(0, now_us, samples);
      if (played != nullptr) played->push_back(n);
    }
  }
  return samples;
}

struct Wav {
  int channels = 0;
  int sample_rate = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t Read16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// A reader for exactly the canonical 44-byte header the writer promises.
Wav DecodeWav(const std::vector<std::uint8_t>& b) {
  Wav wav;
  EXPECT_GE(b.size(), 44U);
  if (b.size() < 44) return wav;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Read32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Read32(b, 16), 16U);
  EXPECT_EQ(Read16(b, 20), 1U);  // PCM
  wav.channels = Read16(b, 22);
  wav.sample_rate = static_cast<int>(Read32(b, 24));
  EXPECT_EQ(Read32(b, 28), static_cast<std::uint32_t>(wav.sample_rate) * 2);
  EXPECT_EQ(Read16(b, 32), 2U);
  wav.bits = Read16(b, 34);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  const std::uint32_t data = Read32(b, 40);
  EXPECT_EQ(data, b.size() - 44);
  for (std::size_t i = 44; i + 1 < b.size(); i += 2) {
    wav.samples.push_back(static_cast<std::int16_t>(Read16(b, i)));
  }
  return wav;
}

// A stretch of sound between silences: [begin, end) in samples.
struct Segment {
  std::size_t begin;
  std::size_t end;
};

// Runs of sound, where a silence is at least `min_gap` zero samples.
std::vector<Segment> SoundingSegments(const std::vector<std::int16_t>& s, std::size_t min_gap) {
  std::vector<Segment> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i == s.size()) break;
    const std::size_t begin = i;
    std::size_t last = i;
    while (i < s.size()) {
      if (s[i] != 0) {
        last = i;
      } else if (i - last >= min_gap) {
        break;
      }
      ++i;
    }
    out.push_back({begin, last + 1});
    i = last + 1;
  }
  return out;
}

// The frequency from the spacing of the sign changes (zeros carry no sign).
double ZeroCrossingHz(const std::vector<std::int16_t>& s, Segment seg, int rate) {
  int sign = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  int crossings = 0;
  for (std::size_t i = seg.begin; i < seg.end; ++i) {
    if (s[i] == 0) continue;
    const int now = s[i] > 0 ? 1 : -1;
    if (sign != 0 && now != sign) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
    sign = now;
  }
  if (crossings < 2) return 0.0;
  const double half_periods = crossings - 1;
  return rate * half_periods / (2.0 * static_cast<double>(last - first));
}

TEST(ToneSynth, RenderedTuneHasItsPitchesAndLengths) {
  constexpr int kRate = 44'100;
  ToneSynth synth(kRate);
  MusicState state;
  std::vector<MusicNote> played;
  // The jingle, then the highest and the lowest note the game's octaves reach.
  const auto samples =
      RenderTune(synth, state, {std::string(testing::kVictoryJingle), ">>b16<<<<<<c16"}, &played);

  const Wav wav = DecodeWav(EncodeWav(samples, kRate));
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.sample_rate, kRate);
  EXPECT_EQ(wav.bits, 16);
  ASSERT_EQ(wav.samples, samples);

  int peak = 0;
  for (std::int16_t v : wav.samples) peak = std::max(peak, std::abs(int{v}));
  // A moderate volume, well clear of full scale.
  EXPECT_GT(peak, 32767 / 10);
  EXPECT_LT(peak, 32767 / 2);

  const std::size_t min_gap = kRate / 2000;  // 0.5 ms: shorter than any rest
  const auto segments = SoundingSegments(wav.samples, min_gap);
  ASSERT_EQ(segments.size(), played.size());
  std::int64_t start_us = 0;
  for (std::size_t i = 0; i < played.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i) + " at " + std::to_string(played[i].hz) + " Hz");
    const MusicNote& note = played[i];
    const Segment seg = segments[i];
    // The fades begin and end on zero samples: a tone's sounding run is up to two shorter.
    const double begin = static_cast<double>(start_us) * kRate / 1e6;
    const double tone = static_cast<double>(note.tone_us) * kRate / 1e6;
    EXPECT_NEAR(static_cast<double>(seg.begin), begin, 2.0);
    EXPECT_NEAR(static_cast<double>(seg.end - seg.begin), tone, 3.0);
    EXPECT_NEAR(ZeroCrossingHz(wav.samples, seg, kRate), note.hz, note.hz * 0.005);
    if (i + 1 < segments.size()) {
      const double rest = static_cast<double>(note.rest_us) * kRate / 1e6;
      EXPECT_NEAR(static_cast<double>(segments[i + 1].begin - seg.end), rest, 3.0);
    }
    // No click: the tone fades in and out instead of jumping to full level.
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_LT(std::abs(int{wav.samples[seg.begin + k]}), peak / 6) << "attack " << k;
      EXPECT_LT(std::abs(int{wav.samples[seg.end - 1 - k]}), peak / 6) << "release " << k;
    }
    start_us += note.tone_us + note.rest_us;
  }
  EXPECT_EQ(static_cast<std::int64_t>(wav.samples.size()),
            std::llround(static_cast<double>(start_us) * kRate / 1e6));
}

TEST(ToneSynth, TitleTuneKeepsItsNominalLength) {
  // Nominal: 2 / n s per note, summed over the seven strings, is 9.21405796 s.
  constexpr double kNominalSeconds = 9.21405796;
  for (int rate : {22'050, 44'100, 48'000}) {
    SCOPED_TRACE(rate);
    ToneSynth synth(rate);
    MusicState state;
    const auto samples = RenderTune(
        synth, state,
        std::vector<std::string>(testing::kTitleTune.begin(), testing::kTitleTune.end()));
    EXPECT_NEAR(static_cast<double>(samples.size()), kNominalSeconds * rate, 1.0);
    EXPECT_EQ(synth.SamplesDone(), static_cast<std::int64_t>(samples.size()));
  }
}

TEST(ToneSynth, TimelineEdges) {
  ToneSynth synth(48'000);
  std::vector<std::int16_t> out;
  synth.Restart(1'000'000);
  EXPECT_EQ(synth.SamplesDone(), 48'000);
  synth.Render(440, 1'500'000, out);
  EXPECT_EQ(out.size(), 24'000U);

  // An end already passed adds nothing.
  synth.Render(440, 1'200'000, out);
  EXPECT_EQ(out.size(), 24'000U);

  // A pitch the sample rate cannot carry sounds as silence of the same length.
  out.clear();
  synth.Render(30'000, 1'600'000, out);
  EXPECT_EQ(out.size(), 4'800U);
  for (std::int16_t v : out) ASSERT_EQ(v, 0);

  // A single-sample tone is still silent at its edges.
  out.clear();
  synth.Render(1000, 1'600'021, out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0], 0);
}

TEST(WavWriter, WritesTheEncodedBytes) {
  const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 0x1234};
  const auto bytes = EncodeWav(samples, 8000);
  const Wav wav = DecodeWav(bytes);
  EXPECT_EQ(wav.sample_rate, 8000);
  EXPECT_EQ(wav.samples, samples);

  const auto path = std::filesystem::temp_directory_path() /
                    ("music_test_" + std::to_string(::getpid()) + ".wav");
  ASSERT_EQ(WriteWav(path.string(), samples, 8000), "");
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  EXPECT_EQ(written, bytes);

  EXPECT_NE(WriteWav("/nonexistent-dir/x.wav", samples, 8000), "");
}

}  // namespace
}  // namespace vandrelmoor
