// The X side of the window benchmarks, on a connection of its own to the X server: finds
// a program's window, sends it key presses and reads its pixels back. Kept apart because
// Xlib's macros (None, KeyPress ...) would clash with the console's names.
#pragma once

#include <SDL_video.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A rectangle of a window, in the window's pixels.
struct Region {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XClient {
 public:
  XClient();
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool Ready() const { return display_ != nullptr; }

  // The shown top-level window of process `pid` (_NET_WM_PID, which SDL sets); id 0 when
  // it has none yet. An exec keeps the pid, so this finds each stage program's window.
  ProbedWindow WindowOf(long pid);
  // Presses or releases the key of `keysym` ("1", "space", "Shift_L") in `window`:
  // an event sent through the X server, as the window system delivers a key.
  bool SendKey(unsigned long window, const std::string& keysym, bool press);
  // The pixels of `region`, 0xRRGGBB, row by row; empty when the window is gone.
  std::vector<std::uint32_t> Grab(unsigned long window, const Region& region);

 private:
  void* display_ = nullptr;
};

// The synthetic probe's side: presses "1" and watches the window's middle pixel.
class XProber {
 public:
  explicit XProber(const ProbedWindow& window) : window_(window) {}
  bool Ready() const { return client_.Ready(); }

  // The window's middle pixel, 0xRRGGBB.
  unsigned long Middle();
  // Milliseconds from a press of "1" until the middle pixel is `expected` (then the key is
  // released); negative when it is not there within 2 s.
  double Sample(unsigned long expected);

 private:
  ProbedWindow window_;
  XClient client_;
};

}  // namespace vandrelmoor::bench
