// SPDX-License-Identifier: GPL-2.0-or-later
// An animated GIF from frames sampled at 30 a second: runs of equal frames become one
// image shown for the run's time, and each image holds only the rectangle that changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vandrelmoor {

struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes, row after row
};

// Reads a PNG file as 8-bit RGB; false with a one-line reason.
bool ReadRgbPng(const std::string& path, RgbFrame& frame, std::string& error);

// Gives frame `index` (0 to count - 1); false with a one-line reason. Asked for each frame
// twice, in order: the colours are gathered first, so only two frames are held at a time.
using FrameSource = std::function<bool(std::size_t index, RgbFrame& frame, std::string& error)>;

// Writes `count` frames (all of one size, at most 256 colours in all, 30 a second) to
// `path` as a GIF that loops. Returns "" on success, else the reason.
std::string WriteRecording(const std::string& path, std::size_t count, const FrameSource& source);

}  // namespace vandrelmoor
