/*
 * Finds a process's window and sends it synthetic key events over one X connection, held from
 * constructor to destructor. WindowOf supplies the id that Tap takes, and 0 means no window yet.
 * Both need an open connection, so Ready has to be true before either is called.
 */
#include "bench/startup/x_keys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vandrelmoor::bench {
namespace {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

XKeys::XKeys(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XKeys::~XKeys() {
  if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

unsigned long XKeys::WindowOf(pid_t pid) {
  Display* display = AsDisplay(display_);
  // True asks only for an existing atom: if no client has created it, no window can carry the
  // property.
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
  if (pid_atom == 0) return 0;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Lists only the root's direct children, so a window nested inside another one is not found.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return 0;
  }
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &left, &data) == Success &&
        data != nullptr) {
      // Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the cast.
      if (items == 1 && format == 32 &&
          *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
        found = children[i];
      }
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void XKeys::Tap(unsigned long window, const std::string& key) {
  Display* display = AsDisplay(display_);
  const KeySym sym = key == "Shift" ? XK_Shift_L : XStringToKeysym(key.c_str());
  // Events carry keycodes, which depend on this server's keyboard mapping.
  const KeyCode code = XKeysymToKeycode(display, sym);
  for (const bool press : {true, false}) {
    XKeyEvent event{};
    event.type = press ? KeyPress : KeyRelease;
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = 0;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = code;
    XSendEvent(display, window, True, press ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&event));
  }
  // XSendEvent only queues the request, and no reply is awaited here that would push it out.
  XFlush(display);
}

}  // namespace vandrelmoor::bench
