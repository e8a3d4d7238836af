// The X side of the latency benchmark, on its own connection to the X server: sends key
// presses to a window and reads its pixels back. Kept apart because Xlib's macros (None,
// KeyPress ...) would clash with the console's names.
#pragma once

#include <SDL_video.h>

#include <cstdint>

namespace vandrelmoor::bench {

// The X window behind an SDL window; 0 when it is none.
unsigned long X11WindowOf(SDL_Window* window);

// Before any other X call of the process, SDL's included: two threads use Xlib.
void InitXThreads();

struct ProbedWindow {
  unsigned long id = 0;  // the X window
  int width = 0;
  int height = 0;
};

class XProber {
 public:
  explicit XProber(const ProbedWindow& window);
  ~XProber();
  XProber(const XProber&) = delete;
  XProber& operator=(const XProber&) = delete;
  bool Ready() const;

  // The window's middle pixel, 0xRRGGBB.
  unsigned long Middle();
  // Milliseconds from a press of "1" until the middle pixel is `expected` (then the key is
  // released); negative when it is not there within 2 s.
  double Sample(unsigned long expected);

 private:
  void Send(bool press);

  ProbedWindow window_;
  void* display_ = nullptr;
  unsigned char keycode_ = 0;
};

}  // namespace vandrelmoor::bench
