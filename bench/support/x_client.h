// SPDX-License-Identifier: GPL-2.0-or-later
// The X side of the benchmarks that play in a window, on a connection of its own to the X
// server: finds a program's window, sends it key presses and reads its pixels back. Kept
// apart because Xlib's macros (None, KeyPress ...) would clash with other names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vandrelmoor::bench {

// Before any other X call of the process, SDL's included: where two threads use Xlib.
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
  // `display`: an X display name (":7"); empty for $DISPLAY.
  explicit XClient(const std::string& display = {});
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

}  // namespace vandrelmoor::bench
