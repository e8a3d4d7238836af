// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/frame_recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hosts/png/screenshot.h"

namespace vandrelmoor {
namespace {

// Samples the picture on screen at a fixed rate into numbered PNG files. Each call of Shown turns
// a span of time into the frame numbers whose moments fall in it; for each it writes a PNG, or
// links to the last one when the picture has not changed. A copy of that last picture, the byte
// count and the stop flag carry over between calls, so spans that follow each other without gap or
// overlap give an unbroken series.
constexpr std::int64_t kUsPerSecond = 1'000'000;

bool Blank(const FrameView& frame) {
  return frame.mode == ScreenMode::Unset || frame.palette == nullptr;
}

}  // namespace

FrameRecorder::FrameRecorder(std::string folder, std::uint64_t limit_bytes)
    : folder_(std::move(folder)), limit_bytes_(limit_bytes) {}

std::string FrameRecorder::FramePath(std::int64_t index) const {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return folder_ + "/" + name;
}

bool FrameRecorder::SameAsLast(const FrameView& frame) const {
  // The index is negative until a PNG has been written, so the first frame is never linked to a
  // file that was not made.
  if (last_index_ < 0 || frame.mode != last_mode_ || frame.width != last_width_ ||
      frame.height != last_height_) {
    return false;
  }
  if (Blank(frame)) return true;
  return *frame.palette == last_palette_ && std::equal(last_pixels_.begin(), last_pixels_.end(),
                                                       frame.pixels.begin(), frame.pixels.end());
}

void FrameRecorder::KeepAsLast(const FrameView& frame, std::int64_t index) {
  last_index_ = index;
  last_mode_ = frame.mode;
  last_width_ = frame.width;
  last_height_ = frame.height;
  if (Blank(frame)) {
    last_pixels_.clear();
  } else {
    last_pixels_.assign(frame.pixels.begin(), frame.pixels.end());
    last_palette_ = *frame.palette;
  }
}

bool FrameRecorder::Shown(const FrameView& frame, std::int64_t from_us, std::int64_t to_us,
                          std::string& error) {
  bool told = false;
  const auto failed = [&](std::string reason) {
    if (failure_told_) return;
    failure_told_ = true;
    error = std::move(reason);
    told = true;
  };
  // The first moment k / 30 s at or after from_us.
  std::int64_t index =
      (std::max<std::int64_t>(from_us, 0) * kFramesPerSecond + kUsPerSecond - 1) / kUsPerSecond;
  // Both sides are scaled to stay in whole numbers. A span of 0 to 100000 us gives frames 0, 1 and
  // 2; frame 3 falls exactly on its end and belongs to the next span.
  for (; !stopped_ && index * kUsPerSecond < to_us * kFramesPerSecond; ++index) {
    const std::string path = FramePath(index);
    // Checked before each file, so the last one may carry the total past the limit.
    if (limit_bytes_ != 0 && used_bytes_ >= limit_bytes_) {
      stopped_ = true;
      error = "the frame series in " + folder_ + " ends before " + path + ": its files reached " +
              std::to_string(limit_bytes_) + " bytes, the limit of VANDRELMOOR_FRAMES_LIMIT";
      return false;
    }
    // A file left by an earlier run is replaced, never written through (it may be a link).
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      failed("cannot replace the frame " + path + ": " + std::strerror(errno));
      continue;
    }
    // Where the link cannot be made, the frame is written as a full PNG instead.
    if (SameAsLast(frame) && ::link(FramePath(last_index_).c_str(), path.c_str()) == 0) {
      used_bytes_ += path.size() - folder_.size();
      continue;
    }
    std::string reason;
    if (!WritePng(path, frame, reason)) {
      failed(reason);
      continue;
    }
    struct stat info {};
    used_bytes_ += ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    KeepAsLast(frame, index);
  }
  return !told;
}

}  // namespace vandrelmoor
