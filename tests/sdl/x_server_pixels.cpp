// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/sdl/x_server_pixels.h"

#include <SDL_syswm.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vandrelmoor::testing {

// Asks the X server for the window's contents with XGetImage. Both sizes are 0 when the window is
// refused, but keep the window's size if only the image fails, so callers should test the vector.
std::vector<std::uint32_t> XServerPixels(SDL_Window* window, int& width, int& height) {
  std::vector<std::uint32_t> pixels;
  width = 0;
  height = 0;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads this version to learn the struct's layout, so it must be set first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return pixels;
  }
  SDL_GetWindowSize(window, &width, &height);
  XImage* image =
      XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The mask drops everything above the low 24 bits, then alpha is forced opaque: 0x123456
      // becomes 0xFF123456.
      pixels.push_back(0xFF000000U | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
  }
  // Frees the image's pixel data along with its structure.
  XDestroyImage(image);
  return pixels;
}

}  // namespace vandrelmoor::testing
