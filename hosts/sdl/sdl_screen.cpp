// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/sdl_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

#include "console/palette.h"
#include "console/printable.h"
#include "hosts/sdl/pixel_scaler.h"
#include "hosts/sdl/user_screenshot.h"
#include "hosts/sdl/window_state.h"
#include "hosts/sdl/x_window_title.h"

namespace vandrelmoor {
namespace {

// The window's starting size: the setting's multiple of 640 x 480, or the largest that
// fits the desktop.
WindowSize StartingWindowSize(const SdlSettings& settings) {
  if (settings.scale) return {640 * *settings.scale, 480 * *settings.scale};
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return {1280, 960};
  return StartingSize({usable.x, usable.y, usable.w, usable.h});
}

}  // namespace

std::string SdlScreen::Open(const ProgramIdentity& program, const SdlSettings& settings,
                            const std::optional<WindowPlace>& place) {
  integer_scale_ = settings.integer_scale;
  software_ = !settings.accelerated;
  if (software_) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  } else {
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  }

  int x = SDL_WINDOWPOS_CENTERED;
  int y = SDL_WINDOWPOS_CENTERED;
  const WindowSize starting = StartingWindowSize(settings);
  int width = starting.width;
  int height = starting.height;
  bool fullscreen = settings.fullscreen.value_or(false);
  if (place && place->width > 0 && place->height > 0) {
    SDL_Rect usable{};
    const WindowPlace fitted = SDL_GetDisplayUsableBounds(0, &usable) == 0
                                   ? FitToDisplay(*place, {usable.x, usable.y, usable.w, usable.h})
                                   : *place;
    x = fitted.x;
    y = fitted.y;
    width = fitted.width;
    height = fitted.height;
    fullscreen = fitted.fullscreen;
  }
  windowed_ = {x, y, width, height, 0, 0};
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(program.window_title.c_str(), x, y, width, height, flags);
  if (window_ == nullptr) return std::string("cannot open a window: ") + SDL_GetError();
  SetX11WindowTitle(window_, program.window_title);
  SetIcon(program.icon);
  SDL_SetWindowMinimumSize(window_, 320, 240);
  if (software_) {
    // Straight into memory shared with the X server, or else SDL's window surface.
    if (!settings.window_surface) x_window_ = XShmWindow(window_);
    shared_ = x_window_.Valid();
    if (!shared_) SurfaceRenderer();
  } else {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (!shared_ && renderer_ == nullptr) {
    // Some displays (Wayland) have no plain window surface: take what SDL offers.
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    software_ = false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (!CanDraw()) return std::string("cannot draw in the window: ") + SDL_GetError();
  // Black before the window is seen, so no stale picture flashes up.
  Render();
  Present();
  return {};
}

void SdlScreen::Reveal() {
  SDL_ShowWindow(window_);
  Render();
  Present();
}

void SdlScreen::Abandon() {
  x_window_ = XShmWindow();  // Xlib's calls on a lost connection return at once
  shared_ = false;
  [[maybe_unused]] SDL_Texture* sharp = sharp_texture_.release();
  [[maybe_unused]] SDL_Texture* frame = frame_texture_.release();
  renderer_ = nullptr;
  surface_ = nullptr;
  window_ = nullptr;
}

void SdlScreen::Close() {
  // The shared memory is let go while the window's connection is still there.
  x_window_ = XShmWindow();
  shared_ = false;
  sharp_texture_.reset();
  frame_texture_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  surface_ = nullptr;
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlScreen::Show(const FrameView& frame) {
  if (!CanDraw() || !shown_.Take(frame)) return;
  Render();
  Present();
}

void SdlScreen::Redraw() {
  if (!CanDraw()) return;
  reusable_ = false;
  Render();
  Present();
}

void SdlScreen::HandleWindowEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESTORED) {
        Redraw();
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      sharp_stale_ = true;
      Redraw();
      break;
    case SDL_RENDER_DEVICE_RESET:
      // The textures went with the device; they are made again on the next drawing.
      frame_texture_.reset();
      sharp_texture_.reset();
      Redraw();
      break;
    default:
      break;
  }
}

bool SdlScreen::Fullscreen() const {
  return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

std::optional<WindowPlace> SdlScreen::Place() {
  if (window_ == nullptr) return std::nullopt;
  WindowPlace place;
  place.fullscreen = Fullscreen();
  if (!place.fullscreen) SaveWindowed();
  // A window manager puts a new window's frame, not its inside, where it is asked to.
  place.x = windowed_.x - windowed_.border_left;
  place.y = windowed_.y - windowed_.border_top;
  place.width = windowed_.width;
  place.height = windowed_.height;
  return place;
}

void SdlScreen::SaveWindowed() {
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
  windowed_.border_top = 0;
  windowed_.border_left = 0;
  if (SDL_GetWindowBordersSize(window_, &windowed_.border_top, &windowed_.border_left, nullptr,
                               nullptr) != 0) {
    windowed_.border_top = 0;
    windowed_.border_left = 0;
  }
}

void SdlScreen::ToggleFullscreen() {
  if (Fullscreen()) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  } else {
    SaveWindowed();
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  Redraw();
}

void SdlScreen::SetTitle(const std::string& title) {
  if (window_ == nullptr) return;
  SDL_SetWindowTitle(window_, title.c_str());
  SetX11WindowTitle(window_, title);
}

std::string SdlScreen::SaveShown() const {
  std::string error;
  const std::vector<std::string> paths = SaveScreenshot(shown_.View(), PicturesFolder(), error);
  for (const std::string& path : paths) {
    std::fprintf(stderr, "vandrelmoor: screenshot %s\n", Printable(path).c_str());
  }
  if (!error.empty()) {
    std::fprintf(stderr, "vandrelmoor: screenshot failed: %s\n", Printable(error).c_str());
  }
  if (paths.empty()) return "Screenshot failed";
  const std::size_t slash = paths.front().rfind('/');
  return "Saved " + (slash == std::string::npos ? paths.front() : paths.front().substr(slash + 1));
}

std::vector<std::uint32_t> SdlScreen::ReadWindow(int& width, int& height) {
  width = 0;
  height = 0;
  if (!CanDraw()) return {};
  Render();  // nothing when the window holds the last drawing
  std::vector<std::uint32_t> pixels;
  if (shared_) {
    width = x_window_.Width();
    height = x_window_.Height();
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      const auto* row =
          reinterpret_cast<const std::uint32_t*>(x_window_.Pixels() + y * x_window_.Pitch());
      for (int x = 0; x < width; ++x) pixels.push_back(x_window_.Argb(row[x]));
    }
  } else {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                             width * 4) != 0) {
      pixels.clear();
    }
  }
  Present();
  return pixels;
}

// Draws the shown frame into the window's pixels or the renderer's back buffer (not yet
// sent or presented): only the bands that changed when the window still holds the rest.
void SdlScreen::Render() {
  if (shared_) {
    if (RenderShared()) return;
    // No shared memory after all: SDL's window surface from here on, drawn whole.
    shared_ = false;
    x_window_ = XShmWindow();
    reusable_ = false;
  }
  if (software_ && !SurfaceRenderer()) return;
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const bool whole = !reusable_ || shown_.AllChanged() || out_w != drawn_w_ || out_h != drawn_h_;
  drawn_w_ = out_w;
  drawn_h_ = out_h;
  // Only the software renderer draws straight into the window, which keeps what it got.
  reusable_ = software_;
  const bool drawable = shown_.Valid() && !shown_.Blank() && out_w > 0 && out_h > 0;
  const int w = shown_.Width();
  const int h = shown_.Height();
  // Both modes fill a 4:3 screen (320 x 200 stretched to 320 x 240), letterboxed: whole
  // pixels, or (sharp scaling) whole pixels up to the next integer multiple, then
  // smoothed down to the window. The software renderer's window gets them straight from
  // the frame; otherwise through a texture.
  const ScreenFit fit = drawable ? FitScreen(out_w, out_h, w, h, integer_scale_) : ScreenFit{};
  if (drawable && software_ && DrawIntoSurface(fit, whole)) {
    shown_.MarkDrawn();
    return;
  }
  RenderTextures(fit, whole, drawable);
  RenderMessages(out_w, out_h);
}

// The frame through the renderer's textures: for a renderer of its own (accelerated) or a
// window surface whose pixels are not plain 32-bit ones.
void SdlScreen::RenderTextures(const ScreenFit& fit, bool whole, bool drawable) {
  const int w = shown_.Width();
  const int h = shown_.Height();
  if (whole) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    changed_whole_ = true;
  }
  if (!drawable) {
    shown_.MarkDrawn();
    return;
  }
  const bool exact = fit.sharp_width == 0;
  if (!Upload(whole || !texture_current_)) {
    shown_.MarkDrawn();
    return;
  }
  texture_current_ = true;
  const SDL_Rect dest{fit.x, fit.y, fit.width, fit.height};
  SDL_Rect whole_pixels = dest;
  bool sharp = false;
  if (!exact) {
    sharp = SharpTarget(fit.sharp_width, fit.sharp_height);
    whole_pixels = {0, 0, fit.sharp_width, fit.sharp_height};
  }
  if (!exact && !sharp) {
    SDL_RenderCopy(renderer_, frame_texture_.get(), nullptr, &dest);
    changed_.push_back(dest);
    shown_.MarkDrawn();
    return;
  }
  if (sharp) SDL_SetRenderTarget(renderer_, sharp_texture_.get());
  if (whole || sharp_stale_) {
    SDL_RenderCopy(renderer_, frame_texture_.get(), nullptr, &whole_pixels);
    changed_.push_back(dest);
  } else {
    const int sx = whole_pixels.w / w;
    const int sy = whole_pixels.h / h;
    for (const ShownFrame::Area& area : MergedBands(shown_.ChangedAreas())) {
      const SDL_Rect from{area.x, area.y, area.width, area.height};
      const SDL_Rect to{whole_pixels.x + area.x * sx, whole_pixels.y + area.y * sy, area.width * sx,
                        area.height * sy};
      SDL_RenderCopy(renderer_, frame_texture_.get(), &from, &to);
      changed_.push_back(exact ? to : SmoothedArea(fit, w, h, area));
    }
  }
  sharp_stale_ = false;
  if (sharp) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, sharp_texture_.get(), nullptr, &dest);
  }
  shown_.MarkDrawn();
}

// Whether the window's drawing since the last Present reached the messages' boxes (which
// are then drawn again over it).
bool SdlScreen::MessagesCovered(int width, int height) const {
  if (overlay_.Empty()) return false;
  if (changed_whole_) return true;
  for (const MessageOverlay::Rect& area : overlay_.Areas(width, height)) {
    for (const SDL_Rect& changed : changed_) {
      if (Overlap(area, {changed.x, changed.y, changed.w, changed.h})) return true;
    }
  }
  return false;
}

void SdlScreen::NoteMessagesDrawn(int width, int height) {
  if (changed_whole_) return;
  for (const MessageOverlay::Rect& area : overlay_.Areas(width, height)) {
    changed_.push_back({area.x, area.y, area.width, area.height});
  }
}

void SdlScreen::DrawMessages(const Canvas& canvas) {
  if (!MessagesCovered(canvas.width, canvas.height)) return;
  overlay_.Draw(canvas.pixels, canvas.pitch, canvas.width, canvas.height, canvas.black,
                canvas.white);
  NoteMessagesDrawn(canvas.width, canvas.height);
}

void SdlScreen::RenderMessages(int width, int height) {
  if (!MessagesCovered(width, height)) return;
  std::vector<SDL_Rect> rects;
  for (const MessageOverlay::Rect& area : overlay_.Areas(width, height)) {
    rects.push_back({area.x, area.y, area.width, area.height});
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderFillRects(renderer_, rects.data(), static_cast<int>(rects.size()));
  rects.clear();
  for (const MessageOverlay::Rect& run : overlay_.InkRuns(width, height)) {
    rects.push_back({run.x, run.y, run.width, run.height});
  }
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
  SDL_RenderFillRects(renderer_, rects.data(), static_cast<int>(rects.size()));
  NoteMessagesDrawn(width, height);
}

void SdlScreen::SetMessages(std::string_view top, std::string_view bottom) {
  if (overlay_.Set(top, bottom)) Redraw();
}

// Shows what Render drew: the software renderer sends the X server only the window's
// parts that changed (a whole 2x window is 4.9 MB for the server to copy at every frame,
// and the frame's way to the screen waits for that copy).
void SdlScreen::Present() {
  if (shared_) {
    if (changed_whole_) {
      const SDL_Rect all{0, 0, x_window_.Width(), x_window_.Height()};
      x_window_.Put({&all, 1});
    } else {
      x_window_.Put(changed_);
    }
  } else if (!software_) {
    SDL_RenderPresent(renderer_);
  } else {
    // The drawing is in the surface before any of it goes out.
    SDL_RenderFlush(renderer_);
    if (changed_whole_) {
      SDL_UpdateWindowSurface(window_);
    } else if (!changed_.empty()) {
      SDL_UpdateWindowSurfaceRects(window_, changed_.data(), static_cast<int>(changed_.size()));
    }
  }
  changed_whole_ = false;
  changed_.clear();
}

// The software renderer draws into the window's own surface, so that only the changed
// parts of it need go to the X server; a new surface (the window's size changed) takes a
// new renderer, and new textures with it. False when the window has no surface.
bool SdlScreen::SurfaceRenderer() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return false;
  if (renderer_ != nullptr && surface == surface_ && surface->w == surface_w_ &&
      surface->h == surface_h_) {
    return true;
  }
  sharp_texture_.reset();
  frame_texture_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = SDL_CreateSoftwareRenderer(surface);
  surface_ = renderer_ != nullptr ? surface : nullptr;
  surface_w_ = surface->w;
  surface_h_ = surface->h;
  reusable_ = false;
  return renderer_ != nullptr;
}

// Consecutive changed bands as one area each: fewer, larger copies and updates.
std::vector<ShownFrame::Area> SdlScreen::MergedBands(const std::vector<ShownFrame::Area>& bands) {
  std::vector<ShownFrame::Area> merged;
  for (const ShownFrame::Area& band : bands) {
    if (!merged.empty() && merged.back().y + merged.back().height == band.y) {
      ShownFrame::Area& last = merged.back();
      const int right = std::max(last.x + last.width, band.x + band.width);
      last.x = std::min(last.x, band.x);
      last.width = right - last.x;
      last.height += band.height;
    } else {
      merged.push_back(band);
    }
  }
  return merged;
}

// The part of the window that the smoothing of a frame area reaches: its place scaled to
// the screen's, widened by the filter's reach (a pixel of the sharp picture blends into
// the screen's pixels around its place), within the screen.
SDL_Rect SdlScreen::SmoothedArea(const ScreenFit& fit, int frame_w, int frame_h,
                                 const ShownFrame::Area& area) {
  const int reach_x = 2 + (fit.width + fit.sharp_width - 1) / fit.sharp_width;
  const int reach_y = 2 + (fit.height + fit.sharp_height - 1) / fit.sharp_height;
  const auto scaled = [](int at, int size, int frame_size) {
    return static_cast<int>(static_cast<long>(at) * size / frame_size);
  };
  const int left = std::max(0, scaled(area.x, fit.width, frame_w) - reach_x);
  const int top = std::max(0, scaled(area.y, fit.height, frame_h) - reach_y);
  const int right = std::min(fit.width, scaled(area.x + area.width, fit.width, frame_w) + reach_x);
  const int bottom =
      std::min(fit.height, scaled(area.y + area.height, fit.height, frame_h) + reach_y);
  return {fit.x + left, fit.y + top, right - left, bottom - top};
}

// The frame straight into the window's pixels, whole pixels or smoothed, for everything
// or what changed: one pass from the indices to the window, where the frame texture and
// SDL's scaling take three (and filter the whole screen at every update). False when the
// screen does not lie within the canvas.
bool SdlScreen::DrawScaled(const Canvas& canvas, const ScreenFit& fit, bool whole) {
  if (canvas.pixels == nullptr || fit.x < 0 || fit.y < 0 || fit.x + fit.width > canvas.width ||
      fit.y + fit.height > canvas.height ||
      !scaler_.Prepare(fit, shown_.Width(), shown_.Height())) {
    return false;
  }
  if (whole) {
    // The black around the screen; the screen itself is drawn over whole.
    for (int y = 0; y < canvas.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(canvas.pixels + y * canvas.pitch);
      if (y < fit.y || y >= fit.y + fit.height) {
        std::fill(row, row + canvas.width, canvas.black);
      } else {
        std::fill(row, row + fit.x, canvas.black);
        std::fill(row + fit.x + fit.width, row + canvas.width, canvas.black);
      }
    }
  }
  const int w = shown_.Width();
  const int h = shown_.Height();
  const std::vector<ShownFrame::Area> areas =
      whole ? std::vector<ShownFrame::Area>{{0, 0, w, h}} : MergedBands(shown_.ChangedAreas());
  for (const ShownFrame::Area& area : areas) {
    const PixelScaler::Rect drawn =
        scaler_.Draw(shown_.Pixels(), mapped_, {area.x, area.y, area.width, area.height},
                     canvas.pixels, canvas.pitch);
    if (!whole && drawn.width > 0)
      changed_.push_back({drawn.x, drawn.y, drawn.width, drawn.height});
  }
  if (whole) changed_whole_ = true;
  // The frame texture missed these changes: the next use converts it whole.
  texture_current_ = false;
  return true;
}

// The palette as the window's pixel values, made again when it or the window's pixel
// format (`format`) changed.
void SdlScreen::MapColours(
    std::uint32_t format,
    const std::function<std::uint32_t(std::uint8_t, std::uint8_t, std::uint8_t)>& map) {
  if (mapped_valid_ && mapped_format_ == format && mapped_palette_ == shown_.Colours()) return;
  for (std::size_t i = 0; i < mapped_.size(); ++i) {
    const Rgb6& c = shown_.Colours()[i];
    mapped_[i] = map(Expand6To8(c.r), Expand6To8(c.g), Expand6To8(c.b));
  }
  mapped_palette_ = shown_.Colours();
  mapped_format_ = format;
  mapped_valid_ = true;
}

// Into the software renderer's window surface, when its pixels are 32-bit ones of 8-bit
// channels (else the texture does it).
bool SdlScreen::DrawIntoSurface(const ScreenFit& fit, bool whole) {
  if (surface_ == nullptr || !ByteChannels(*surface_->format)) return false;
  SDL_PixelFormat* format = surface_->format;
  MapColours(format->format, [format](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return SDL_MapRGB(format, r, g, b);
  });
  // Anything the renderer was asked to draw is in the surface first.
  SDL_RenderFlush(renderer_);
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  const Canvas canvas{static_cast<std::uint8_t*>(surface_->pixels),
                      surface_->pitch,
                      surface_->w,
                      surface_->h,
                      SDL_MapRGB(format, 0, 0, 0),
                      SDL_MapRGB(format, 255, 255, 255)};
  const bool drawn = DrawScaled(canvas, fit, whole);
  if (drawn) DrawMessages(canvas);
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  return drawn;
}

// Into the memory shared with the X server: the frame, or black when there is none.
// False when the memory cannot be had (then SDL's window surface is used from now on).
bool SdlScreen::RenderShared() {
  int out_w = 0;
  int out_h = 0;
  SDL_GetWindowSize(window_, &out_w, &out_h);
  const bool resized = out_w != x_window_.Width() || out_h != x_window_.Height();
  if (!x_window_.Fit(out_w, out_h)) return false;
  const bool whole = !reusable_ || resized || shown_.AllChanged();
  reusable_ = true;
  x_window_.Settle();
  const Canvas canvas{x_window_.Pixels(),     x_window_.Pitch(),           out_w, out_h,
                      x_window_.Map(0, 0, 0), x_window_.Map(255, 255, 255)};
  const bool drawable = shown_.Valid() && !shown_.Blank();
  if (drawable) {
    MapColours(SDL_PIXELFORMAT_UNKNOWN, [this](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      return x_window_.Map(r, g, b);
    });
  }
  const ScreenFit fit =
      drawable ? FitScreen(out_w, out_h, shown_.Width(), shown_.Height(), integer_scale_)
               : ScreenFit{};
  if (!drawable || !DrawScaled(canvas, fit, whole)) {
    if (whole) {
      for (int y = 0; y < out_h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(canvas.pixels + y * canvas.pitch);
        std::fill(row, row + out_w, canvas.black);
      }
      changed_whole_ = true;
    }
  }
  DrawMessages(canvas);
  shown_.MarkDrawn();
  return true;
}

// Whether each channel of a 32-bit format is one byte of the pixel value (the blending
// works byte by byte).
bool SdlScreen::ByteChannels(const SDL_PixelFormat& format) {
  if (format.BytesPerPixel != 4) return false;
  for (const Uint32 mask : {format.Rmask, format.Gmask, format.Bmask, format.Amask}) {
    if (mask != 0 && mask != 0xFFU && mask != 0xFF00U && mask != 0xFF0000U && mask != 0xFF000000U) {
      return false;
    }
  }
  return true;
}

// Converts the shown frame's indices to colours in the frame texture: everything, or
// the bands that changed.
bool SdlScreen::Upload(bool whole) {
  const int w = shown_.Width();
  const int h = shown_.Height();
  if (!frame_texture_ || texture_w_ != w || texture_h_ != h) {
    frame_texture_.reset(
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h));
    if (!frame_texture_) return false;
    SDL_SetTextureScaleMode(frame_texture_.get(), SDL_ScaleModeNearest);
    texture_w_ = w;
    texture_h_ = h;
    whole = true;
  }
  std::array<std::uint32_t, 256> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb6& c = shown_.Colours()[i];
    colours[i] = 0xFF000000U | (std::uint32_t{Expand6To8(c.r)} << 16) |
                 (std::uint32_t{Expand6To8(c.g)} << 8) | Expand6To8(c.b);
  }
  bool ok = true;
  auto convert = [&](const ShownFrame::Area& area) {
    const SDL_Rect rect{area.x, area.y, area.width, area.height};
    void* data = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_texture_.get(), &rect, &data, &pitch) != 0) {
      ok = false;
      return;
    }
    for (int y = 0; y < area.height; ++y) {
      const std::uint8_t* source =
          shown_.Pixels().data() +
          static_cast<std::size_t>(area.y + y) * static_cast<std::size_t>(w) +
          static_cast<std::size_t>(area.x);
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      for (int x = 0; x < area.width; ++x) row[x] = colours[source[x]];
    }
    SDL_UnlockTexture(frame_texture_.get());
  };
  if (whole) {
    convert({0, 0, w, h});
  } else {
    for (const ShownFrame::Area& area : MergedBands(shown_.ChangedAreas())) convert(area);
  }
  return ok;
}

bool SdlScreen::SharpTarget(int width, int height) {
  if (sharp_texture_ && sharp_w_ == width && sharp_h_ == height) return true;
  sharp_texture_.reset();
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  sharp_texture_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, width, height));
  if (!sharp_texture_) return false;
  SDL_SetTextureScaleMode(sharp_texture_.get(), SDL_ScaleModeLinear);
  sharp_stale_ = true;
  sharp_w_ = width;
  sharp_h_ = height;
  return true;
}

void SdlScreen::SetIcon(const IconImage& icon) {
  const auto bytes = static_cast<std::size_t>(icon.size) * static_cast<std::size_t>(icon.size) * 4;
  if (icon.size <= 0 || icon.rgba.size() < bytes) return;
  // SDL only reads the pixels while it sets the icon.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.size,
                                         icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

}  // namespace vandrelmoor
