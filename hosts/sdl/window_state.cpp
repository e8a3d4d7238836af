#include "hosts/sdl/window_state.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vandrelmoor {
namespace {

constexpr int kMinWidth = 320;
constexpr int kMinHeight = 240;
// Larger than any display: a value past it is no window size of ours.
constexpr int kMaxExtent = 1 << 16;

}  // namespace

std::optional<WindowPlace> LoadWindowPlace(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line) || line.size() > 100) return std::nullopt;
  std::istringstream fields(line);
  WindowPlace place;
  int fullscreen = 0;
  std::string rest;
  if (!(fields >> place.x >> place.y >> place.width >> place.height >> fullscreen) ||
      (fields >> rest) || (fullscreen != 0 && fullscreen != 1) || place.width < kMinWidth ||
      place.height < kMinHeight || place.width > kMaxExtent || place.height > kMaxExtent ||
      std::abs(place.x) > kMaxExtent || std::abs(place.y) > kMaxExtent) {
    return std::nullopt;
  }
  place.fullscreen = fullscreen == 1;
  return place;
}

std::string SaveWindowPlace(const std::string& path, const WindowPlace& place) {
  const std::filesystem::path target(path);
  std::error_code error;
  std::filesystem::create_directories(target.parent_path(), error);
  if (error) return target.parent_path().string() + ": " + error.message();
  const std::string temporary = path + ".new-" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << place.x << ' ' << place.y << ' ' << place.width << ' ' << place.height << ' '
         << (place.fullscreen ? 1 : 0) << '\n';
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
  fitted.width = std::clamp(place.width, std::min(kMinWidth, display.width), display.width);
  fitted.height = std::clamp(place.height, std::min(kMinHeight, display.height), display.height);
  const auto overlap = [](int start, int length, int area_start, int area_length) {
    return std::max(
        0, std::min(start + length, area_start + area_length) - std::max(start, area_start));
  };
  const long long seen =
      static_cast<long long>(overlap(fitted.x, fitted.width, display.x, display.width)) *
      overlap(fitted.y, fitted.height, display.y, display.height);
  if (seen * 4 < static_cast<long long>(fitted.width) * fitted.height) {
    fitted.x = display.x + (display.width - fitted.width) / 2;
    fitted.y = display.y + (display.height - fitted.height) / 2;
  }
  return fitted;
}

}  // namespace vandrelmoor
