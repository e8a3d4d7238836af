#include "console/sdl/sdl_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "console/palette.h"
#include "console/printable.h"
#include "console/sdl/user_screenshot.h"
#include "console/sdl/window_state.h"
#include "console/sdl/x_window_title.h"

namespace vandrelmoor {
namespace {

constexpr int kDefaultScale = 2;

// The window's starting size as a multiple of 640 x 480: the setting, or the largest
// multiple up to two that fits the desktop.
int StartingScale(const HostSettings& settings) {
  if (settings.scale) return *settings.scale;
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kDefaultScale;
  int scale = kDefaultScale;
  while (scale > 1 && (640 * scale > usable.w || 480 * scale > usable.h)) --scale;
  return scale;
}

}  // namespace

std::string SdlScreen::Open(const ProgramIdentity& program, const HostSettings& settings,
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
  int width = 640 * StartingScale(settings);
  int height = 480 * StartingScale(settings);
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
    SurfaceRenderer();
  } else {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (renderer_ == nullptr) {
    // Some displays (Wayland) have no plain window surface: take what SDL offers.
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    software_ = false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
  }
  if (renderer_ == nullptr) return std::string("cannot draw in the window: ") + SDL_GetError();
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

void SdlScreen::Close() {
  sharp_texture_.reset();
  frame_texture_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  surface_ = nullptr;
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlScreen::Show(const FrameView& frame) {
  if (renderer_ == nullptr || !shown_.Take(frame)) return;
  Render();
  Present();
}

void SdlScreen::Redraw() {
  if (renderer_ == nullptr) return;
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

void SdlScreen::SaveShown() const {
  std::string error;
  for (const std::string& path : SaveScreenshot(shown_.View(), PicturesFolder(), error)) {
    std::fprintf(stderr, "vandrelmoor: screenshot %s\n", Printable(path).c_str());
  }
  if (!error.empty())
    std::fprintf(stderr, "vandrelmoor: screenshot failed: %s\n", Printable(error).c_str());
}

std::vector<std::uint32_t> SdlScreen::ReadWindow(int& width, int& height) {
  width = 0;
  height = 0;
  if (renderer_ == nullptr) return {};
  Render();  // nothing when the window holds the last drawing
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) *
                                    static_cast<std::size_t>(height));
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                           width * 4) != 0) {
    pixels.clear();
  }
  Present();
  return pixels;
}

// Draws the shown frame into the renderer's back buffer (not yet presented): only the
// bands that changed when the window still holds the rest.
void SdlScreen::Render() {
  if (software_ && !SurfaceRenderer()) return;
  int out_w = 0;
  int out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const bool whole = !reusable_ || shown_.AllChanged() || out_w != drawn_w_ || out_h != drawn_h_;
  drawn_w_ = out_w;
  drawn_h_ = out_h;
  // Only the software renderer draws straight into the window, which keeps what it got.
  reusable_ = software_;
  if (whole) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    changed_whole_ = true;
  }
  if (!shown_.Valid() || shown_.Blank() || out_w <= 0 || out_h <= 0) {
    shown_.MarkDrawn();
    return;
  }
  const int w = shown_.Width();
  const int h = shown_.Height();

  // Both modes fill a 4:3 screen (320 x 200 stretched to 320 x 240), letterboxed: whole
  // pixels straight into the window, or (sharp scaling) whole pixels up to the next
  // integer multiple in a texture that is then smoothed down to the window.
  const ScreenFit fit = FitScreen(out_w, out_h, w, h, integer_scale_);
  const bool exact = fit.sharp_width == 0;
  if (exact && software_ && DrawWholePixels(fit, whole)) {
    shown_.MarkDrawn();
    return;
  }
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

// Shows what Render drew: the software renderer sends the X server only the window's
// parts that changed (a whole 2x window is 4.9 MB for the server to copy at every frame,
// and the frame's way to the screen waits for that copy).
void SdlScreen::Present() {
  if (!software_) {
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

// Whole pixels straight into the window's surface, each of the frame's pixels a block of
// the fit's multiples, for everything or the bands that changed: one pass from the
// indices to the window, where the frame texture and SDL's scaling take two and convert
// the colours twice. False when the surface is no 32-bit one (then the texture does it).
bool SdlScreen::DrawWholePixels(const ScreenFit& fit, bool whole) {
  if (surface_ == nullptr || surface_->format->BytesPerPixel != 4) return false;
  const int w = shown_.Width();
  const int h = shown_.Height();
  const int kx = fit.width / w;
  const int ky = fit.height / h;
  if (kx <= 0 || ky <= 0 || fit.x + kx * w > surface_->w || fit.y + ky * h > surface_->h) {
    return false;
  }
  if (!mapped_valid_ || mapped_format_ != surface_->format->format ||
      mapped_palette_ != shown_.Colours()) {
    for (std::size_t i = 0; i < mapped_.size(); ++i) {
      const Rgb6& c = shown_.Colours()[i];
      mapped_[i] = SDL_MapRGB(surface_->format, Expand6To8(c.r), Expand6To8(c.g), Expand6To8(c.b));
    }
    mapped_palette_ = shown_.Colours();
    mapped_format_ = surface_->format->format;
    mapped_valid_ = true;
  }
  // The black around the screen is drawn by the renderer: it is in the surface first.
  SDL_RenderFlush(renderer_);
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  const std::vector<ShownFrame::Area> areas =
      whole ? std::vector<ShownFrame::Area>{{0, 0, w, h}} : MergedBands(shown_.ChangedAreas());
  auto* base = static_cast<std::uint8_t*>(surface_->pixels);
  const auto pitch = static_cast<std::ptrdiff_t>(surface_->pitch);
  for (const ShownFrame::Area& area : areas) {
    const int left = fit.x + area.x * kx;
    const auto row_bytes = static_cast<std::size_t>(area.width * kx) * 4;
    for (int y = area.y; y < area.y + area.height; ++y) {
      const std::uint8_t* source = shown_.Pixels().data() +
                                   static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                   static_cast<std::size_t>(area.x);
      std::uint8_t* first_row = base + (fit.y + y * ky) * pitch;
      auto* out = reinterpret_cast<std::uint32_t*>(first_row) + left;
      for (int x = 0; x < area.width; ++x) {
        const std::uint32_t colour = mapped_[source[x]];
        for (int i = 0; i < kx; ++i) *out++ = colour;
      }
      for (int i = 1; i < ky; ++i) {
        std::memcpy(first_row + i * pitch + static_cast<std::ptrdiff_t>(left) * 4,
                    first_row + static_cast<std::ptrdiff_t>(left) * 4, row_bytes);
      }
    }
    if (!whole) {
      changed_.push_back({left, fit.y + area.y * ky, area.width * kx, area.height * ky});
    }
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (whole) changed_.push_back({fit.x, fit.y, fit.width, fit.height});
  // The frame texture missed these changes: the next use converts it whole.
  texture_current_ = false;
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
