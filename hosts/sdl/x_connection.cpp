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
  fd_ = ConnectionNumber(static_cast<Display*>(x11.display));
}

bool XConnection::EventsQueued() const {
  // QueuedAlready: only what Xlib holds, without reading the socket.
  return display_ != nullptr && XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0;
}

}  // namespace vandrelmoor
