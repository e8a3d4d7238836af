// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/support/x_client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vandrelmoor::bench {
namespace {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

// A window that went away between two requests is no error of ours: Xlib's default
// handler would end the process.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

void InitXThreads() {
  XInitThreads();
}

XClient::XClient(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
  // Xlib keeps one error handler for the whole process, so this also covers every other Xlib
  // connection in it.
  XSetErrorHandler(IgnoreXError);
}

XClient::~XClient() {
  if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

ProbedWindow XClient::WindowOf(long pid) {
  Display* display = AsDisplay(display_);
  ProbedWindow found;
  if (display == nullptr) return found;
  // True asks only for an existing atom: while no client has interned the name, no window can
  // carry the property, and the id stays 0.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == 0) return found;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return found;
  }
  // Only direct children of the root are examined, and the first match ends the loop.
  for (unsigned int i = 0; i < count && found.id == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &value) == Success &&
        value != nullptr) {
      // Xlib returns format 32 items as longs, even where a long has 64 bits. Any other shape
      // gives 0, which is no program's pid.
      const long owner = items == 1 && format == 32 ? *reinterpret_cast<long*>(value) : 0;
      XFree(value);
      XWindowAttributes attributes{};
      // A window created but not yet mapped is passed over, so a caller may have to ask again
      // later.
      if (owner == pid && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        found = {children[i], attributes.width, attributes.height};
      }
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool XClient::SendKey(unsigned long window, const std::string& keysym, bool press) {
  Display* display = AsDisplay(display_);
  const KeySym sym = XStringToKeysym(keysym.c_str());
  // The keycode comes from the server's current keyboard map; 0 means that no key carries the
  // keysym.
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
  if (display == nullptr || code == 0 || window == 0) return false;
  XKeyEvent event{};
  event.type = press ? KeyPress : KeyRelease;
  event.display = display;
  event.window = window;
  event.root = DefaultRootWindow(display);
  event.subwindow = None;
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = code;
  XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask,
             reinterpret_cast<XEvent*>(&event));
  // Sending has no reply to wait for, so without the flush the event could sit in Xlib's output
  // buffer. True means sent, not that the program took the key in.
  XFlush(display);
  return true;
}

std::vector<std::uint32_t> XClient::Grab(unsigned long window, const Region& region) {
  std::vector<std::uint32_t> pixels;
  if (display_ == nullptr) return pixels;
  // A region reaching outside the window makes the request fail; the ignored error then leaves a
  // null image and an empty result.
  XImage* image = XGetImage(AsDisplay(display_), window, region.x, region.y,
                            static_cast<unsigned>(region.width),
                            static_cast<unsigned>(region.height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(region.width) * static_cast<std::size_t>(region.height));
  for (int y = 0; y < region.height; ++y) {
    for (int x = 0; x < region.width; ++x) {
      // Drops whatever lies above the low 24 bits: 0xFF102030 becomes 0x102030.
      pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
  }
  XDestroyImage(image);
  return pixels;
}

}  // namespace vandrelmoor::bench
