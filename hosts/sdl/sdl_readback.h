// SPDX-License-Identifier: GPL-2.0-or-later
// What the desktop entry, tests and benchmarks may ask of the SDL host beyond the Host
// interface.
#pragma once

#include <SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vandrelmoor {

class SdlReadback {
 public:
  // Draws the shown frame again and reads back what the window holds, 0xAARRGGBB row
  // after row; `width` and `height` receive the window's size in pixels.
  virtual std::vector<std::uint32_t> ReadWindow(int& width, int& height) = 0;
  virtual SDL_Window* Window() = 0;
  // The audio device's sample rate, 0 when no device is open.
  virtual int AudioRate() = 0;
  // Where the stage programs are; by default beside the running executable.
  virtual void SetProgramsFolder(std::string folder) = 0;

 protected:
  ~SdlReadback() = default;
};

}  // namespace vandrelmoor
