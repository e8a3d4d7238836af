// The window's size, place and fullscreen state kept between runs in a one-line text
// file ("x y width height fullscreen"), and a place brought back onto the display.
#pragma once

#include <optional>
#include <string>

namespace vandrelmoor {

// Where the window is: its frame's place, the size of its inside, fullscreen or not.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool fullscreen = false;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The place in `path`, or nothing when there is none or it is not a well-formed one.
std::optional<WindowPlace> LoadWindowPlace(const std::string& path);
// Writes `place` to `path` (its folder made as needed) by a rename, so that two programs
// never leave half a file. "" on success, else a one-line reason.
std::string SaveWindowPlace(const std::string& path, const WindowPlace& place);

// The display's usable area.
struct DisplayArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
// `place` limited to what `display` can show: no larger than it, no smaller than the
// window's minimum (320 x 240), and moved back (centred) when less than a quarter of it
// would be on the display.
WindowPlace FitToDisplay(const WindowPlace& place, const DisplayArea& display);

}  // namespace vandrelmoor
