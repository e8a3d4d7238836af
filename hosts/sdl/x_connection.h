// SPDX-License-Identifier: GPL-2.0-or-later
// The window's connection to the X server, for the host's waits: SDL's own event wait
// looks into the connection every millisecond or so and each look into SDL's queue reads
// the socket again (a handful of system calls each time), which over a game's many short
// counts costs more than drawing. With the connection's socket the host sleeps in one
// poll until the server sends something, the deadline comes, or a stop signal arrives.
#pragma once

#include <SDL.h>

namespace vandrelmoor {

// The X display (an Xlib Display*) and window behind an SDL window; a null display when
// it is no X11 one.
struct X11Window {
  void* display = nullptr;
  unsigned long window = 0;
};
X11Window X11WindowOf(SDL_Window* window);

// Whether an SDL_SYSWMEVENT is the X server's word that `window` was destroyed (another
// client's XDestroyWindow: xdotool windowclose).
bool IsDestroyOf(const SDL_SysWMmsg* message, unsigned long window);

// Has Xlib note a lost connection to the X server (the server gone, xkill) in `*lost`
// instead of printing its fatal error and ending the program: the display then does
// nothing more, and the host ends the game as when the window is closed.
void NoteLostConnection(void* display, bool* lost);

class XConnection {
 public:
  XConnection() = default;
  // The connection behind `window`; none when the window is not an X11 one.
  explicit XConnection(SDL_Window* window);

  bool Valid() const { return fd_ >= 0; }
  void* XDisplay() const { return display_; }
  unsigned long XWindow() const { return window_; }
  int Fd() const { return fd_; }
  // Whether Xlib has already read events from the socket that nobody has taken yet (a
  // reply waited for reads the events before it): then the socket alone does not tell.
  bool EventsQueued() const;

 private:
  int fd_ = -1;
  void* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace vandrelmoor
