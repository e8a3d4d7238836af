// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/x_connection.h"

#include <SDL_syswm.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace vandrelmoor {

X11Window X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || info.info.x11.display == nullptr) {
    return {};
  }
  return {info.info.x11.display, info.info.x11.window};
}

XConnection::XConnection(SDL_Window* window) {
  const X11Window x11 = X11WindowOf(window);
  if (x11.display == nullptr) return;
  display_ = x11.display;
  window_ = x11.window;
  fd_ = ConnectionNumber(static_cast<Display*>(x11.display));
}

bool IsDestroyOf(const SDL_SysWMmsg* message, unsigned long window) {
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11 || window == 0) return false;
  const XEvent& event = message->msg.x11.event;
  return event.type == DestroyNotify && event.xdestroywindow.window == window;
}

namespace {

// Xlib's own handler prints a page about the fatal error; the host says it in one line.
int QuietAboutLostConnection(Display* /*display*/) {
  return 0;
}

void NoteLoss(Display* /*display*/, void* lost) {
  *static_cast<bool*>(lost) = true;
}

}  // namespace

void NoteLostConnection(void* display, bool* lost) {
  if (display == nullptr) return;
  XSetIOErrorHandler(QuietAboutLostConnection);
  // Called in place of exit(): returning leaves the display marked broken, and Xlib's
  // calls on it return at once from then on.
  XSetIOErrorExitHandler(static_cast<Display*>(display), NoteLoss, lost);
}

bool XConnection::EventsQueued() const {
  // QueuedAlready: only what Xlib holds, without reading the socket.
  return display_ != nullptr && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

}  // namespace vandrelmoor
