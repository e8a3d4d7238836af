// SPDX-License-Identifier: GPL-2.0-or-later
// Screenshots: PNG, 8-bit RGB, at the mode's own size, pixel-exact.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

// Writes `frame` to `path`; each 6-bit component c becomes (c << 2) | (c >> 4).
// A frame with no mode chosen is written as the window shows it: its pixels when it has
// them, else black 640 x 480. Returns false with a one-line reason in `error` when the
// file cannot be written.
bool WritePng(const std::string& path, const FrameView& frame, std::string& error);

// The frame as 8-bit RGB, row after row, as WritePng writes it; `width` and `height`
// receive its size. Empty when the frame holds fewer pixels than its size.
std::vector<std::uint8_t> FrameRgb(const FrameView& frame, int& width, int& height);

// Writes `rgb` (width * height * 3 bytes) as PNG to `file`, which stays open. `name`
// names the file in the reason given when that fails.
bool WriteRgbPng(std::FILE* file, int width, int height, std::span<const std::uint8_t> rgb,
                 const std::string& name, std::string& error);

}  // namespace vandrelmoor
