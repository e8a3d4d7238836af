// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/user_screenshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string_view>

#include "console/printable.h"
#include "hosts/png/screenshot.h"
#include "hosts/posix/small_file.h"

namespace vandrelmoor {
namespace {

// Enough for any player's collection; beyond it the folder is surely not meant for us.
constexpr int kMaxNumber = 99'999;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a quoted path that is absolute or
// starts with $HOME/. "$HOME/" alone means the folder is switched off.
std::string FromUserDirs(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home + "/.config";
  // A few hundred bytes as the system writes it; a FIFO, a device or a huge file there
  // is no such file.
  constexpr std::size_t kMaxBytes = 16384;
  const std::string path = config + "/user-dirs.dirs";
  const SmallFile file = ReadSmallFile(path, kMaxBytes);
  if (!file.refused.empty()) {
    std::fprintf(stderr, "vandrelmoor: %s is ignored: %s\n", Printable(path).c_str(),
                 file.refused.c_str());
  }
  std::istringstream lines(file.text.value_or(""));
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    const std::size_t open = start + key.size();
    const std::size_t close = line.find('"', open);
    if (close == std::string::npos) continue;
    std::string value = line.substr(open, close - open);
    if (value.rfind("$HOME/", 0) == 0) {
      value = home + value.substr(5);
    } else if (value.rfind('/', 0) != 0) {
      continue;
    }
    found = value == home + "/" ? std::string() : value;
  }
  return found;
}

bool MakeFolders(const std::string& folder, std::string& error) {
  for (std::size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + part + ": " + std::strerror(errno);
      return false;
    }
    if (at == std::string::npos) return true;
  }
}

std::string Name(const std::string& folder, int number, const char* suffix) {
  char name[48];
  std::snprintf(name, sizeof name, "/vandrelmoor-%04d%s.png", number, suffix);
  return folder + name;
}

// The highest number of a shot in `folder` (vandrelmoor-NNNN.png or -NNNN-4x3.png), 0 when
// there is none: the next shot takes the number after it, so that the numbers keep the
// order the shots were taken in even when some were deleted.
int HighestNumber(const std::string& folder) {
  int highest = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    constexpr std::string_view kStem = "vandrelmoor-";
    if (!name.starts_with(kStem)) continue;
    std::size_t at = kStem.size();
    int number = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && number <= kMaxNumber) {
      number = number * 10 + (name[at++] - '0');
    }
    const std::string_view rest = name.substr(at);
    if (at == kStem.size() || (rest != ".png" && rest != "-4x3.png")) continue;
    highest = std::max(highest, number);
  }
  ::closedir(dir);
  return highest;
}

// Creates `path` only if no file of that name exists; null when one does or on failure.
std::FILE* CreateNew(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
}

bool Write(std::FILE* file, const std::string& path, int width, int height,
           const std::vector<std::uint8_t>& rgb, std::string& error) {
  const bool written = WriteRgbPng(file, width, height, rgb, path, error);
  const bool closed = std::fclose(file) == 0;
  if (written && !closed) error = "cannot write " + path + ": " + std::strerror(errno);
  if (!written || !closed) ::unlink(path.c_str());
  return written && closed;
}

// Each pixel as a kx x ky block.
std::vector<std::uint8_t> Blocks(const std::vector<std::uint8_t>& rgb, int width, int height,
                                 int kx, int ky) {
  std::vector<std::uint8_t> out;
  out.reserve(rgb.size() * static_cast<std::size_t>(kx * ky));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row =
        &rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3];
    for (int repeat = 0; repeat < ky; ++repeat) {
      for (int x = 0; x < width; ++x) {
        for (int i = 0; i < kx; ++i) out.insert(out.end(), row + x * 3, row + x * 3 + 3);
      }
    }
  }
  return out;
}

}  // namespace

std::string PicturesFolder() {
  const std::string home = HomeFolder();
  const std::string variable = Environment("XDG_PICTURES_DIR");
  if (!variable.empty() && variable[0] == '/') return variable;
  if (home.empty()) return {};
  if (std::string configured = FromUserDirs(home); !configured.empty()) return configured;
  return home + "/Pictures";
}

std::vector<std::string> SaveScreenshot(const FrameView& frame, const std::string& folder,
                                        std::string& error) {
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t> rgb = FrameRgb(frame, width, height);
  if (rgb.empty()) {
    error = "the frame holds fewer pixels than its size";
    return {};
  }
  if (folder.empty() || folder[0] != '/') {
    error = "no pictures folder (HOME is not set)";
    return {};
  }
  if (!MakeFolders(folder, error)) return {};
  for (int number = HighestNumber(folder) + 1; number <= kMaxNumber; ++number) {
    const std::string path = Name(folder, number, "");
    std::FILE* file = CreateNew(path);
    if (file == nullptr && errno == EEXIST) continue;
    if (file == nullptr) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return {};
    }
    if (!Write(file, path, width, height, rgb, error)) return {};
    std::vector<std::string> written{path};
    // The smallest blocks that make width x height 4:3: 1 x 1 for 640 x 480, 5 x 6 for 320 x 200.
    const int across = 4 * height;
    const int down = 3 * width;
    const int common = std::gcd(across, down);
    const int kx = across / common;
    const int ky = down / common;
    if (kx == 1 && ky == 1) return written;
    const std::string shaped = Name(folder, number, "-4x3");
    std::FILE* shaped_file = CreateNew(shaped);
    if (shaped_file == nullptr) {
      error = "cannot write " + shaped + ": " + std::strerror(errno);
      return written;
    }
    if (Write(shaped_file, shaped, width * kx, height * ky, Blocks(rgb, width, height, kx, ky),
              error)) {
      written.push_back(shaped);
    }
    return written;
  }
  error = "the pictures folder " + folder + " holds vandrelmoor-0001 to " +
          std::to_string(kMaxNumber) + " already";
  return {};
}

}  // namespace vandrelmoor
