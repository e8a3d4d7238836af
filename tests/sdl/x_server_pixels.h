// SPDX-License-Identifier: GPL-2.0-or-later
// What the X server holds of an SDL window: the picture on the screen, where the host's
// own read-back gives what the host drew. Apart from the tests because Xlib's macros
// (KeyPress, None ...) clash with the console's names.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace vandrelmoor::testing {

// The window's pixels, 0xFFRRGGBB row by row; empty when it is no X11 window.
std::vector<std::uint32_t> XServerPixels(SDL_Window* window, int& width, int& height);

}  // namespace vandrelmoor::testing
