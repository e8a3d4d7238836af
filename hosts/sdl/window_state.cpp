// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_state.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "hosts/posix/small_file.h"

namespace vandrelmoor {
namespace {

// Keeps the window's place and sound between runs as one line of text, and works out where and how
// large a window should be. LoadWindowState gives back nothing at all when a field is malformed or
// out of range, and SaveWindowState swaps in a finished temporary file. StateToKeep merges the end
// of a run with what was remembered, while FitToDisplay and StartingSize are plain arithmetic on a
// display's usable area.
constexpr int kMinWidth = 320;
constexpr int kMinHeight = 240;
// Larger than any display: a value past it is no window size of ours.
constexpr int kMaxExtent = 1 << 16;

}  // namespace

std::optional<WindowState> LoadWindowState(const std::string& path, std::string* refused) {
  // The file holds one short line.
  constexpr std::size_t kMaxBytes = 4096;
  const SmallFile file = ReadSmallFile(path, kMaxBytes);
  if (refused != nullptr) *refused = file.refused;
  if (!file.text) return std::nullopt;
  const std::string line = file.text->substr(0, file.text->find('\n'));
  if (line.size() > 100) return std::nullopt;
  std::istringstream fields(line);
  WindowState state;
  WindowPlace& place = state.place;
  int fullscreen = 0;
  if (!(fields >> place.x >> place.y >> place.width >> place.height >> fullscreen)) {
    return std::nullopt;
  }
  // The sound came later: a file without it keeps the defaults.
  int muted = 0;
  std::string rest;
  // A sixth field needs a seventh: a line ending in "0 1 80" is muted at volume 80, but one ending
  // after the muted flag is refused, as is an eighth field.
  if (fields >> muted) {
    if (!(fields >> state.volume) || (fields >> rest) || (muted != 0 && muted != 1) ||
        state.volume < 0 || state.volume > 100) {
      return std::nullopt;
    }
  } else if (!fields.eof()) {
    return std::nullopt;
  }
  state.muted = muted == 1;
  if ((fullscreen != 0 && fullscreen != 1) || place.width < kMinWidth ||
      place.height < kMinHeight || place.width > kMaxExtent || place.height > kMaxExtent ||
      std::abs(place.x) > kMaxExtent || std::abs(place.y) > kMaxExtent) {
    return std::nullopt;
  }
  place.fullscreen = fullscreen == 1;
  return state;
}

std::string SaveWindowState(const std::string& path, const WindowState& state) {
  const WindowPlace& place = state.place;
  const std::filesystem::path target(path);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return target.parent_path().string() + ": " + error.message();
  // In the target's own folder, so the rename stays within one file system; the process id keeps
  // two running programs off each other's temporary file.
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << place.x << ' ' << place.y << ' ' << place.width << ' ' << place.height << ' '
         << (place.fullscreen ? 1 : 0) << ' ' << (state.muted ? 1 : 0) << ' ' << state.volume
         << '\n';
    // The stream buffers, so a full disk may show only at this flush; a file that could not be
    // opened fails here too.
    if (!file.flush()) {
      std::filesystem::remove(temporary, error);
      return temporary + ": cannot write";
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = path + ": " + std::strerror(errno);
    std::filesystem::remove(temporary, error);
    return reason;
  }
  return {};
}

WindowPlace FitToDisplay(const WindowPlace& place, const DisplayArea& display) {
  if (display.width <= 0 || display.height <= 0) return place;
  WindowPlace fitted = place;
  // The inner min keeps clamp's bounds in order on a display below the minimum: 200 pixels wide
  // gives 200 to 200.
  fitted.width = std::clamp(place.width, std::min(kMinWidth, display.width), display.width);
  fitted.height = std::clamp(place.height, std::min(kMinHeight, display.height), display.height);
  const auto overlap = [](int start, int length, int area_start, int area_length) {
    return std::max(
        0, std::min(start + length, area_start + area_length) - std::max(start, area_start));
  };
  const long long seen =
      static_cast<long long>(overlap(fitted.x, fitted.width, display.x, display.width)) *
      overlap(fitted.y, fitted.height, display.y, display.height);
  // A 640 x 480 window at (-500, 0) on a 1920 x 1080 display at the origin shows 140 x 480, under
  // a quarter, and is centred at (640, 300).
  if (seen * 4 < static_cast<long long>(fitted.width) * fitted.height) {
    fitted.x = display.x + (display.width - fitted.width) / 2;
    fitted.y = display.y + (display.height - fitted.height) / 2;
  }
  return fitted;
}

WindowState StateToKeep(const WindowState& now, const std::optional<WindowState>& remembered,
                        const AskedForTheRun& asked) {
  // With nothing remembered, the present place stands in for the old one, so a size asked for on a
  // first run is kept, while fullscreen, mute and volume fall back to defaults.
  WindowState before = remembered.value_or(WindowState{now.place, false, 100});
  if (!remembered) before.place.fullscreen = false;
  WindowState kept = now;
  // Both sides must still be as asked: at scale 2, 1280 x 960 gives way to the remembered size,
  // but 1300 x 960 is kept.
  if (asked.scale && now.place.width == 640 * *asked.scale &&
      now.place.height == 480 * *asked.scale) {
    kept.place.width = before.place.width;
    kept.place.height = before.place.height;
  }
  if (asked.fullscreen && now.place.fullscreen == *asked.fullscreen) {
    kept.place.fullscreen = before.place.fullscreen;
  }
  if (asked.muted && now.muted == *asked.muted) kept.muted = before.muted;
  if (asked.volume && now.volume == *asked.volume) kept.volume = before.volume;
  return kept;
}

WindowSize StartingSize(const DisplayArea& usable) {
  // A title bar and frame above and below: no window system tells their size before the
  // window is shown.
  constexpr int kFrameHeight = 48;
  const int width = usable.width;
  const int height = usable.height - kFrameHeight;
  if (width <= 0 || height <= 0) return {640, 480};
  // A usable 1920 x 1032 leaves 984 rows, so the factor is min(3, 2, 8) = 2 and the window 1280 x
  // 960.
  const int whole = std::min({width / 640, height / 480, 8});
  if (whole >= 2) return {640 * whole, 480 * whole};
  // The largest 4:3 size in whole steps of 4 x 3.
  const int step = std::min(width / 4, height / 3);
  // A usable 1024 x 600 gives step 184 and 736 x 552. At 640 x 500 the step of 150 would give 600
  // x 450, which is raised to 640 x 480.
  return {std::max(step * 4, std::min(640, usable.width)),
          std::max(step * 3, std::min(480, usable.height))};
}

}  // namespace vandrelmoor
