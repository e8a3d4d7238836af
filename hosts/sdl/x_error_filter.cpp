// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/x_error_filter.h"

#include <dlfcn.h>

namespace vandrelmoor {
namespace {

// libX11 is SDL's, reached at run time; Xlib's headers are not included, because their
// macros (None, Bool, Status) clash with ordinary names. The error event's layout and
// the two codes below are Xlib's ABI and the X protocol's, fixed since X11R4.
struct XErrorEventAbi {
  int type;
  void* display;
  unsigned long resource_id;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};
constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;
constexpr unsigned char kSendEventRequest = 25;

using XErrorHandler = int (*)(void* display, XErrorEventAbi* event);
using XSetErrorHandler = XErrorHandler (*)(XErrorHandler handler);

// Xlib calls back a plain function: the handler it replaced has to be kept where the
// callback finds it.
XErrorHandler previous_handler = nullptr;
unsigned long own_window = 0;

int PassOverMessagesToGoneWindows(void* display, XErrorEventAbi* event) {
  if (event->error_code == kBadWindow && event->request_code == kSendEventRequest) return 0;
  // The program's window destroyed by another client (xdotool windowclose): the requests
  // on their way to it fail. The host ends the game at the destruction's notice.
  if ((event->error_code == kBadWindow || event->error_code == kBadDrawable) && own_window != 0 &&
      event->resource_id == own_window) {
    return 0;
  }
  return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

}  // namespace

void IgnoreErrorsOfOwnWindowGone(unsigned long window) {
  own_window = window;
}

void IgnoreMessagesToGoneWindows() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  if (auto set = reinterpret_cast<XSetErrorHandler>(dlsym(x11, "XSetErrorHandler"))) {
    const XErrorHandler replaced = set(PassOverMessagesToGoneWindows);
    if (replaced != PassOverMessagesToGoneWindows) previous_handler = replaced;
  }
  dlclose(x11);
}

}  // namespace vandrelmoor
