// SPDX-License-Identifier: GPL-2.0-or-later
// The PC speaker's square wave as samples. The speaker itself swings between two levels;
// the edges of every half period are band-limited (a polynomial correction near each
// step) so that the high notes do not alias, and every tone fades in and out over about a
// millisecond so that starting and stopping do not click.
#include "console/tone_synth.h"

#include <algorithm>
#include <cmath>

namespace vandrelmoor {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
// The fade at both ends of a tone: short enough not to be heard as a softer attack.
constexpr int kEdgeMicros = 1'000;

// The polynomial band-limited step: the correction near a jump of the square wave at
// phase 0, for a phase `t` in [0, 1) advancing by `dt` per sample.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    const double x = t / dt;
    return x + x - x * x - 1.0;
  }
  if (t > 1.0 - dt) {
    const double x = (t - 1.0) / dt;
    return x * x + x + x + 1.0;
  }
  return 0.0;
}

std::int16_t ToSample(double level) {
  const double scaled = std::clamp(level, -1.0, 1.0) * 32767.0;
  return static_cast<std::int16_t>(std::lround(scaled));
}

}  // namespace

ToneSynth::ToneSynth(int sample_rate, float volume)
    : sample_rate_(std::max(sample_rate, 1)), volume_(std::clamp(volume, 0.0F, 1.0F)) {}

std::int64_t ToneSynth::SampleIndex(std::int64_t us) const {
  if (us <= 0) return 0;
  return (us * sample_rate_ + kMicrosPerSecond / 2) / kMicrosPerSecond;
}

void ToneSynth::Restart(std::int64_t start_us) {
  samples_done_ = SampleIndex(start_us);
}

void ToneSynth::Render(int hz, std::int64_t end_us, std::vector<std::int16_t>& out) {
  const std::int64_t end = SampleIndex(end_us);
  if (end <= samples_done_) return;
  const std::int64_t count = end - samples_done_;
  samples_done_ = end;
  out.reserve(out.size() + static_cast<std::size_t>(count));
  const std::int64_t edge =
      std::max<std::int64_t>(1, std::int64_t{sample_rate_} * kEdgeMicros / kMicrosPerSecond);

  // Silence, and tones the sample rate cannot carry (at or above half of it).
  if (hz <= 0 || 2 * std::int64_t{hz} >= sample_rate_) {
    out.insert(out.end(), static_cast<std::size_t>(count), std::int16_t{0});
    return;
  }

  // Every tone starts at the beginning of a high half period.
  const double dt = static_cast<double>(hz) / sample_rate_;
  // The fade starts and ends on a zero sample, so a tone joins the silence around it.
  const std::int64_t fade = std::max<std::int64_t>(1, std::min(edge, count / 2));
  double phase = 0.0;
  for (std::int64_t k = 0; k < count; ++k) {
    double square = phase < 0.5 ? 1.0 : -1.0;
    square += PolyBlep(phase, dt);
    square -= PolyBlep(std::fmod(phase + 0.5, 1.0), dt);
    const double gain_in = static_cast<double>(k) / static_cast<double>(fade);
    const double gain_out = static_cast<double>(count - 1 - k) / static_cast<double>(fade);
    const double gain = std::min({1.0, gain_in, gain_out});
    out.push_back(ToSample(square * gain * volume_));
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
  }
}

}  // namespace vandrelmoor
