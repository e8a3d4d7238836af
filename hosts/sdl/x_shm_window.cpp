// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/x_shm_window.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <string_view>
#include <utility>

#include "hosts/posix/clock.h"
#include "hosts/sdl/x_connection.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace vandrelmoor {
namespace {

// A drawing begun this soon after an update waits for the server to have read it first:
// half a display refresh at 60 Hz, several times what a local server takes to copy a
// whole 2x window (about a millisecond).
constexpr std::int64_t kServerReadUs = 8'000;

// Where a colour channel's byte lies in the pixel value; -1 when the mask is no byte.
int ByteShift(unsigned long mask) {
  for (const int shift : {0, 8, 16, 24}) {
    if (mask == 0xFFUL << shift) return shift;
  }
  return -1;
}

// Xlib reports a failed attach (a server on another machine) through its error handler,
// a plain function: the failure is noted where it finds it, for the one attach in flight.
bool attach_failed = false;
int NoteAttachFailure(Display* /*display*/, XErrorEvent* /*event*/) {
  attach_failed = true;
  return 0;
}

}  // namespace

struct XShmWindow::State {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int red_shift = 0;
  int green_shift = 0;
  int blue_shift = 0;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  std::int64_t last_put_us = -1;  // when the last update was sent; -1: read by now

  ~State() {
    ReleaseImage();
    if (gc != nullptr) XFreeGC(display, gc);
  }

  void ReleaseImage() {
    if (image == nullptr) return;
    // The server lets go of the memory first, then it is given back.
    XShmDetach(display, &segment);
    XSync(display, False);
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(segment.shmaddr);
    image = nullptr;
    segment = {};
    last_put_us = -1;
  }

  bool MakeImage(int width, int height) {
    ReleaseImage();
    XImage* made =
        XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
                        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (made == nullptr) return false;
    if (made->bits_per_pixel != 32) {
      XDestroyImage(made);
      return false;
    }
    const auto bytes =
        static_cast<std::size_t>(made->bytes_per_line) * static_cast<std::size_t>(height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
      XDestroyImage(made);
      return false;
    }
    void* address = shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(segment.shmid, IPC_RMID, nullptr);
      XDestroyImage(made);
      return false;
    }
    segment.shmaddr = static_cast<char*>(address);
    segment.readOnly = False;
    made->data = segment.shmaddr;
    XSync(display, False);
    attach_failed = false;
    const XErrorHandler previous = XSetErrorHandler(NoteAttachFailure);
    const Bool attached = XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    // Marked for removal now, the segment goes once both sides have let go, even if the
    // program is killed.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (attached == False || attach_failed) {
      made->data = nullptr;
      XDestroyImage(made);
      shmdt(segment.shmaddr);
      segment = {};
      return false;
    }
    // The pixels are this machine's words.
    made->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image = made;
    return true;
  }
};

XShmWindow::XShmWindow() = default;
XShmWindow::XShmWindow(XShmWindow&& other) noexcept = default;
XShmWindow& XShmWindow::operator=(XShmWindow&& other) noexcept = default;
XShmWindow::~XShmWindow() = default;

XShmWindow::XShmWindow(SDL_Window* window) {
  const X11Window x11 = X11WindowOf(window);
  if (x11.display == nullptr) return;
  auto* display = static_cast<Display*>(x11.display);
  // Memory is shared only with a server on this machine (a display such as ":0"; one
  // reached through the network, "host:10", is not).
  const std::string_view name = DisplayString(display);
  const bool local = name.starts_with(':') || name.starts_with("unix:");
  if (!local || XShmQueryExtension(display) == False) return;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, x11.window, &attributes) == 0 || attributes.visual == nullptr ||
      attributes.depth < 24) {
    return;
  }
  const Visual& visual = *attributes.visual;
  const int red = ByteShift(visual.red_mask);
  const int green = ByteShift(visual.green_mask);
  const int blue = ByteShift(visual.blue_mask);
  if (red < 0 || green < 0 || blue < 0) return;
  auto state = std::make_unique<State>();
  state->display = display;
  state->window = x11.window;
  state->visual = attributes.visual;
  state->depth = attributes.depth;
  state->red_shift = red;
  state->green_shift = green;
  state->blue_shift = blue;
  state->gc = XCreateGC(display, state->window, 0, nullptr);
  if (state->gc == nullptr) return;
  state_ = std::move(state);
}

bool XShmWindow::Fit(int width, int height) {
  if (!state_ || width <= 0 || height <= 0) return false;
  if (state_->image != nullptr && state_->image->width == width &&
      state_->image->height == height) {
    return true;
  }
  if (state_->MakeImage(width, height)) return true;
  state_.reset();
  return false;
}

std::uint8_t* XShmWindow::Pixels() const {
  return state_ && state_->image ? reinterpret_cast<std::uint8_t*>(state_->image->data) : nullptr;
}

std::ptrdiff_t XShmWindow::Pitch() const {
  return state_ && state_->image ? state_->image->bytes_per_line : 0;
}

int XShmWindow::Width() const {
  return state_ && state_->image ? state_->image->width : 0;
}

int XShmWindow::Height() const {
  return state_ && state_->image ? state_->image->height : 0;
}

std::uint32_t XShmWindow::Map(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  if (!state_) return 0;
  return (std::uint32_t{red} << state_->red_shift) | (std::uint32_t{green} << state_->green_shift) |
         (std::uint32_t{blue} << state_->blue_shift);
}

std::uint32_t XShmWindow::Argb(std::uint32_t value) const {
  if (!state_) return 0xFF000000U;
  return 0xFF000000U | (((value >> state_->red_shift) & 0xFFU) << 16) |
         (((value >> state_->green_shift) & 0xFFU) << 8) | ((value >> state_->blue_shift) & 0xFFU);
}

void XShmWindow::Settle() {
  if (!state_ || state_->last_put_us < 0) return;
  if (MonotonicUs() - state_->last_put_us < kServerReadUs) XSync(state_->display, False);
  state_->last_put_us = -1;
}

void XShmWindow::Put(std::span<const SDL_Rect> rects) {
  if (!state_ || state_->image == nullptr) return;
  const int width = state_->image->width;
  const int height = state_->image->height;
  bool sent = false;
  for (const SDL_Rect& rect : rects) {
    const int x = std::max(rect.x, 0);
    const int y = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.w, width);
    const int bottom = std::min(rect.y + rect.h, height);
    if (right <= x || bottom <= y) continue;
    XShmPutImage(state_->display, state_->window, state_->gc, state_->image, x, y, x, y,
                 static_cast<unsigned>(right - x), static_cast<unsigned>(bottom - y), False);
    sent = true;
  }
  if (!sent) return;
  XFlush(state_->display);
  state_->last_put_us = MonotonicUs();
}

}  // namespace vandrelmoor
