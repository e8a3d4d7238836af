// SPDX-License-Identifier: GPL-2.0-or-later
// The tone generator's samples: a square wave as the PC speaker sounds it, with edges
// softened over a few samples so that note boundaries do not click. Every tone starts
// afresh at the top of its wave, so no state but the running sample count is kept.
#pragma once

#include <cstdint>
#include <vector>

namespace vandrelmoor {

class ToneSynth {
 public:
  explicit ToneSynth(int sample_rate, float volume = 0.25F);

  // Appends the samples of a tone of `hz` (0: silence) that ends at `end_us` on the
  // timeline. Sample counts come from the running total of time, so a tune never drifts.
  void Render(int hz, std::int64_t end_us, std::vector<std::int16_t>& out);
  // Realigns the running total when sound starts again after a pause at `start_us`.
  void Restart(std::int64_t start_us);
  int SampleRate() const { return sample_rate_; }
  // Samples rendered since the timeline's origin: the index of the next one.
  std::int64_t SamplesDone() const { return samples_done_; }
  // The index of the sample at timeline time `us`, rounded to the nearest.
  std::int64_t SampleIndex(std::int64_t us) const;

 private:
  int sample_rate_;
  float volume_;
  std::int64_t samples_done_ = 0;  // since the timeline's origin
};

}  // namespace vandrelmoor
