// SPDX-License-Identifier: GPL-2.0-or-later
// What the window host keeps between runs, in a one-line text file: the window's size,
// place and fullscreen state, and the sound ("x y width height fullscreen muted volume";
// a file of an older version has only the first five). Also a place brought back onto
// the display, and the size a window starts at when nothing says otherwise.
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

struct WindowState {
  WindowPlace place;
  bool muted = false;  // by the player
  int volume = 100;    // 0 to 100
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The state in `path`, or nothing when there is none or it is not a well-formed one.
// Only a regular file of a few kilobytes is read, opened without waiting (a FIFO there
// would hold the program before its window); `refused`, when given, says why a file that
// is there was not.
std::optional<WindowState> LoadWindowState(const std::string& path, std::string* refused = nullptr);
// Writes `state` to `path` (its folder made as needed) by a rename, so that two programs
// never leave half a file. "" on success, else a one-line reason.
std::string SaveWindowState(const std::string& path, const WindowState& state);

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

// What an option or a variable asked for this run; none: nothing asked.
struct AskedForTheRun {
  std::optional<int> scale;  // the window's size as a multiple of 640 x 480
  std::optional<bool> fullscreen;
  std::optional<bool> muted;
  std::optional<int> volume;
};
// What to keep for the next run at the end of this one (`now`): what the run was asked
// for holds for it only, so where the state is still as asked, what was remembered
// before (`remembered`, or the defaults) stays; what the player changed is kept.
WindowState StateToKeep(const WindowState& now, const std::optional<WindowState>& remembered,
                        const AskedForTheRun& asked);

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// The largest window that fits `usable` with its frame: the largest whole multiple of
// 640 x 480 from two up, else the largest 4:3 size (sharply scaled), at least 640 x 480
// where the display has room for it.
WindowSize StartingSize(const DisplayArea& usable);

}  // namespace vandrelmoor
