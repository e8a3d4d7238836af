// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/x_window_title.h"

#include <clocale>

#include "hosts/sdl/x_connection.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vandrelmoor {

void SetX11WindowTitle(SDL_Window* window, const std::string& utf8_title) {
  const X11Window x11 = X11WindowOf(window);
  if (x11.display == nullptr) return;
  auto* display = static_cast<Display*>(x11.display);
  const ::Window x_window = x11.window;
  const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  XChangeProperty(display, x_window, net_wm_name, utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8_title.data()),
                  static_cast<int>(utf8_title.size()));
  // Compound text holds any character only when converted in a UTF-8 locale: the
  // character type is switched for the conversion and set back at once.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::string title = utf8_title;
  char* list[] = {title.data()};
  XTextProperty property{};
  if (Xutf8TextListToTextProperty(display, list, 1, utf8 ? XStdICCTextStyle : XUTF8StringStyle,
                                  &property) >= Success) {
    XSetWMName(display, x_window, &property);
    XFree(property.value);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  XFlush(display);
}

}  // namespace vandrelmoor
