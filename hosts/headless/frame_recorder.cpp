#include "hosts/headless/frame_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hosts/png/screenshot.h"

namespace vandrelmoor {
namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;

bool Blank(const FrameView& frame) {
  return frame.mode == ScreenMode::Unset || frame.palette == nullptr;
}

}  // namespace

FrameRecorder::FrameRecorder(std::string folder) : folder_(std::move(folder)) {}

std::string FrameRecorder::FramePath(std::int64_t index) const {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(index));
  return folder_ + "/" + name;
}

bool FrameRecorder::SameAsLast(const FrameView& frame) const {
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
  bool written = true;
  // The first moment k / 30 s at or after from_us.
  std::int64_t index =
      (std::max<std::int64_t>(from_us, 0) * kFramesPerSecond + kUsPerSecond - 1) / kUsPerSecond;
  for (; index * kUsPerSecond < to_us * kFramesPerSecond; ++index) {
    const std::string path = FramePath(index);
    // A file left by an earlier run is replaced, never written through (it may be a link).
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = "cannot replace the frame " + path + ": " + std::strerror(errno);
      written = false;
      continue;
    }
    if (SameAsLast(frame) && ::link(FramePath(last_index_).c_str(), path.c_str()) == 0) {
      continue;
    }
    std::string reason;
    if (!WritePng(path, frame, reason)) {
      error = reason;
      written = false;
      continue;
    }
    KeepAsLast(frame, index);
  }
  return written;
}

}  // namespace vandrelmoor
