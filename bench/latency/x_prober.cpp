#include "bench/latency/x_prober.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "bench/support/bench_support.h"

namespace vandrelmoor::bench {
namespace {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

unsigned long X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return 0;
  }
  return info.info.x11.window;
}

void InitXThreads() {
  XInitThreads();
}

XProber::XProber(const ProbedWindow& window) : window_(window) {
  Display* display = XOpenDisplay(nullptr);
  display_ = display;
  if (display != nullptr) keycode_ = XKeysymToKeycode(display, XK_1);
}

XProber::~XProber() {
  if (display_ != nullptr) XCloseDisplay(AsDisplay(display_));
}

bool XProber::Ready() const {
  return display_ != nullptr && keycode_ != 0;
}

unsigned long XProber::Middle() {
  XImage* image = XGetImage(AsDisplay(display_), window_.id, window_.width / 2, window_.height / 2,
                            1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

void XProber::Send(bool press) {
  Display* display = AsDisplay(display_);
  XKeyEvent event{};
  event.type = press ? KeyPress : KeyRelease;
  event.display = display;
  event.window = window_.id;
  event.root = DefaultRootWindow(display);
  event.subwindow = None;
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = keycode_;
  XSendEvent(display, window_.id, True, press ? KeyPressMask : KeyReleaseMask,
             reinterpret_cast<XEvent*>(&event));
  XFlush(display);
}

double XProber::Sample(unsigned long expected) {
  const std::int64_t start = MonotonicUs();
  Send(true);
  double latency = -1.0;
  while (MonotonicUs() - start < 2'000'000) {
    if (Middle() == expected) {
      latency = static_cast<double>(MonotonicUs() - start) / 1000.0;
      break;
    }
  }
  Send(false);
  return latency;
}

}  // namespace vandrelmoor::bench
