// SPDX-License-Identifier: GPL-2.0-or-later
// The window of a stage program under test on Xvfb, through a connection of its own to the
// X server: found by its title, sent keys with xdotool, closed as a window manager closes
// it. Include it after every other header: Xlib's macros (None, Bool, Status) would break
// them.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace vandrelmoor::testing {

// A window's WM_NAME in UTF-8, whatever text type it was set in ("" when none).
inline std::string WindowName(Display* display, Window window) {
  XTextProperty property{};
  if (XGetWMName(display, window, &property) == 0 || property.value == nullptr) return {};
  std::string name;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (property.format == 8 && (property.encoding == XA_STRING || property.encoding == utf8)) {
    // Latin-1 titles here are plain ASCII.
    name.assign(reinterpret_cast<const char*>(property.value), property.nitems);
  } else {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) == Success && count > 0) {
      name = list[0];
    }
    if (list != nullptr) XFreeStringList(list);
  }
  XFree(property.value);
  return name;
}

// Windows come and go while the finder walks the tree (a window manager's frames): a
// window gone by the time it is asked about is passed over, where Xlib's own handler
// would end the test.
inline int PassOverGoneWindows(Display* /*display*/, XErrorEvent* event) {
  if (event->error_code == BadWindow || event->error_code == BadDrawable) return 0;
  char text[256] = {};
  XGetErrorText(event->display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, event->request_code);
  std::abort();
}

// The window of the running stage program, found by its title.
class GameWindow {
 public:
  GameWindow() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(PassOverGoneWindows); }
  ~GameWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Waits for a shown window titled "Vandrelmoor..."; 0 when none comes.
  Window Await(int limit_seconds = 60) {
    if (display_ == nullptr) return 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    for (;;) {
      if (const Window found = Find()) return found;
      if (std::chrono::steady_clock::now() >= give_up) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // What a window manager sends when the player clicks the close button.
  Display* Connection() const { return display_; }

  void AskToClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
  }

 private:
  // Searches the root's children and, under a window manager, their frames' children.
  Window Find(Window under = 0, int depth = 0) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (under == 0) under = DefaultRootWindow(display_);
    if (XQueryTree(display_, under, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
      XWindowAttributes attributes{};
      if (WindowName(display_, children[i]).starts_with("Vandrelmoor") &&
          XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        found = children[i];
      } else if (depth < 2) {
        found = Find(children[i], depth + 1);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  Display* display_;
};

// Presses `key` in `window` through the X server's test extension, as a keyboard would.
inline bool PressKey(Window window, const std::string& key) {
  const std::string command =
      "xdotool windowfocus --sync " + std::to_string(window) + " key " + key + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace vandrelmoor::testing
