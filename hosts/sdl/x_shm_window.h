// SPDX-License-Identifier: GPL-2.0-or-later
// The window's pixels in memory shared with the X server (MIT-SHM), sent to the window
// without waiting for the server.
//
// SDL's window surface on X11 is such memory too, but after every update SDL waits for
// the server's reply (XSync), so that nothing is drawn into the memory while the server
// may still read it: a second sleep and wake-up at every frame besides the frame's own
// wait, and on a virtual machine each costs as much CPU time as the drawing. Here the
// update only sends its requests; the wait for the server is made only when the next
// drawing begins within half a refresh of the last update, which in a game paced by
// counts of tens of milliseconds is rare. (A server that took longer than that to copy
// would show one frame partly newer; the next update sends those parts again.)
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vandrelmoor {

class XShmWindow {
 public:
  XShmWindow();
  // The X window behind `window`; none (not Valid) when it is no X11 one, the server
  // shares no memory, or its pixels are not 32-bit ones of 8-bit channels.
  explicit XShmWindow(SDL_Window* window);
  XShmWindow(XShmWindow&& other) noexcept;
  XShmWindow& operator=(XShmWindow&& other) noexcept;
  ~XShmWindow();

  bool Valid() const { return state_ != nullptr; }

  // Makes the pixels `width` x `height` (kept when they are already); their content is
  // undefined after a change. False when the memory cannot be had (then not Valid).
  bool Fit(int width, int height);
  std::uint8_t* Pixels() const;
  std::ptrdiff_t Pitch() const;
  int Width() const;
  int Height() const;

  // The pixel value of a colour.
  std::uint32_t Map(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  // A pixel value as 0xAARRGGBB, opaque.
  std::uint32_t Argb(std::uint32_t value) const;

  // Before drawing into the pixels: makes sure the server no longer reads them.
  void Settle();
  // Sends these parts of the pixels to the window.
  void Put(std::span<const SDL_Rect> rects);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vandrelmoor
