// Screenshots: PNG, 8-bit RGB, at the mode's own size, pixel-exact.
#pragma once

#include <string>

#include "console/host.h"

namespace vandrelmoor {

// Writes `frame` to `path`; each 6-bit component c becomes (c << 2) | (c >> 4).
// A frame with no mode chosen is written as black 640 x 480. Returns false with a
// one-line reason in `error` when the file cannot be written.
bool WritePng(const std::string& path, const FrameView& frame, std::string& error);

}  // namespace vandrelmoor
