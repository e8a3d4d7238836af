// SPDX-License-Identifier: GPL-2.0-or-later
// A clip: the screen as a replay showed it, sampled at the frame series' 30 moments a
// second of the game's time, between `from` and `to`, as a looping GIF. A run of equal
// samples is one image, holding only the rectangle that changed since the image before,
// timed to the hundredth of a second on the timeline, so that the delays never drift. The
// file is bounded in size: a clip that would pass the bound ends at the last image that
// fits, with a message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/host.h"
#include "hosts/clip/gif_encoder.h"

namespace vandrelmoor {

enum class ClipShape : std::uint8_t {
  // 640 x 480: the arena at its own pixels, a 320 x 200 picture at twice its pixels,
  // 640 x 400 in the middle, with black above and below.
  Pixels,
  // 640 x 480 filled, as a 4:3 monitor showed either mode: the picture's pixels twice as
  // wide and 2.4 times as high (rows drawn twice and three times in turn).
  FourByThree,
};

struct ClipSettings {
  std::string path;
  std::int64_t from_us = 0;
  std::optional<std::int64_t> to_us;  // none: to the end of the run
  ClipShape shape = ClipShape::Pixels;
  // The bound on the file's size: a whole game of pictures and fights fits many times.
  std::size_t max_bytes = std::size_t{32} << 20;
};

class ClipRecorder {
 public:
  static constexpr std::int64_t kFramesPerSecond = 30;
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  // `first`: the run's first program creates (or empties) the file; a later program of
  // the run goes on with the clip the one before it left. Throws std::runtime_error with
  // the reason when the file cannot be opened or holds no clip to go on with.
  ClipRecorder(ClipSettings settings, bool first);
  ~ClipRecorder();
  ClipRecorder(const ClipRecorder&) = delete;
  ClipRecorder& operator=(const ClipRecorder&) = delete;

  // The screen showed `frame` from `from_us` until `to_us` on the timeline. Returns false
  // with a one-line reason the first time the clip cannot go on (its bound, a write).
  bool Shown(const FrameView& frame, std::int64_t from_us, std::int64_t to_us, std::string& error);
  // Writes the image under way and the trailer: the file is a whole GIF. Another Shown
  // goes on from there (a hand-over that failed).
  void Finish();

 private:
  struct Sample {
    std::vector<std::uint8_t> indices;  // kWidth * kHeight
    std::vector<gif::Colour> colours;   // 256
  };
  void Render(const FrameView& frame, Sample& sample) const;
  // The image of the samples [start_index_, end_index) into the file.
  bool WriteImage(std::int64_t end_index, std::string& error);
  static std::int64_t Centiseconds(std::int64_t index);

  ClipSettings settings_;
  std::FILE* file_ = nullptr;
  std::int64_t size_ = 0;          // bytes in the file, the trailer not counted
  bool trailer_ = false;           // the file ends with the trailer now
  bool stopped_ = false;           // the bound was reached or a write failed
  std::optional<Sample> pending_;  // the run of equal samples under way
  std::int64_t start_index_ = 0;   // its first sample
  std::int64_t end_index_ = 0;     // one past its last sample
  std::optional<Sample> shown_;    // the last image written, for the changed rectangle
  Sample scratch_;
};

}  // namespace vandrelmoor
