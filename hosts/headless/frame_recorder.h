// SPDX-License-Identifier: GPL-2.0-or-later
// A numbered series of PNG frames sampled on the timeline, 30 a second: frame k is what
// the screen showed at k / 30 s of the run. The headless host writes it for recordings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

class FrameRecorder {
 public:
  static constexpr std::int64_t kFramesPerSecond = 30;

  // Writes into `folder` (which must exist) as frame-000000.png, frame-000001.png ...,
  // until the files take `limit_bytes` (0: no limit): a long wait on virtual time would
  // otherwise fill the disk with frames.
  explicit FrameRecorder(std::string folder, std::uint64_t limit_bytes = 0);

  // The screen showed `frame` from `from_us` until `to_us` on the timeline: writes every
  // frame whose moment lies in [from_us, to_us). A frame equal to the last one written is
  // a hard link to its file, which takes the bytes of its name. Returns false with a
  // one-line reason the first time a file cannot be written (the series then goes on with
  // the next frame) and when the limit is reached (the series then ends).
  bool Shown(const FrameView& frame, std::int64_t from_us, std::int64_t to_us, std::string& error);

  // The file of frame `index`.
  std::string FramePath(std::int64_t index) const;

 private:
  bool SameAsLast(const FrameView& frame) const;
  void KeepAsLast(const FrameView& frame, std::int64_t index);

  std::string folder_;
  std::uint64_t limit_bytes_ = 0;
  std::uint64_t used_bytes_ = 0;
  bool stopped_ = false;          // the limit was reached
  bool failure_told_ = false;     // a file that could not be written was reported
  std::int64_t last_index_ = -1;  // none written yet
  ScreenMode last_mode_ = ScreenMode::Unset;
  int last_width_ = 0;
  int last_height_ = 0;
  std::vector<std::uint8_t> last_pixels_;
  Palette last_palette_{};
};

}  // namespace vandrelmoor
