// SPDX-License-Identifier: GPL-2.0-or-later
// The latency benchmark's X side: the X window behind an SDL window, and the synthetic
// probe that presses a key and watches a window's middle pixel.
#pragma once

#include <SDL_video.h>

#include "bench/support/x_client.h"

namespace vandrelmoor::bench {

// The X window behind an SDL window; 0 when it is none.
unsigned long X11WindowOf(SDL_Window* window);

// The synthetic probe's side: presses "1" and watches the window's middle pixel.
class XProber {
 public:
  explicit XProber(const ProbedWindow& window) : window_(window) {}
  bool Ready() const { return client_.Ready(); }

  // The window's middle pixel, 0xRRGGBB.
  unsigned long Middle();
  // Milliseconds from a press of "1" until the middle pixel is `expected` (then the key is
  // released); negative when it is not there within 2 s.
  double Sample(unsigned long expected);

 private:
  ProbedWindow window_;
  XClient client_;
};

}  // namespace vandrelmoor::bench
