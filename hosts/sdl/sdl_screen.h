// SPDX-License-Identifier: GPL-2.0-or-later
// The window host's screen: the window, the 4:3 picture scaled sharply (or by whole
// pixels) into it, fullscreen and back, and the window's place.
//
// Under a software display (Xvfb, no GPU) SDL's accelerated renderer is a software OpenGL
// costing about 100 MB and a third of a core at 60 Hz; drawing into the window's own
// pixels costs a tenth of that. The software way is therefore the default: on X11 the
// frame is drawn straight into memory shared with the server (hosts/sdl/x_shm_window),
// elsewhere into SDL's window surface; VANDRELMOOR_RENDERER=accelerated takes SDL's
// renderer and textures instead.
#pragma once

#include <SDL.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "hosts/sdl/message_overlay.h"
#include "hosts/sdl/pixel_scaler.h"
#include "hosts/sdl/screen_fit.h"
#include "hosts/sdl/sdl_settings.h"
#include "hosts/sdl/shown_frame.h"
#include "hosts/sdl/window_state.h"
#include "hosts/sdl/x_shm_window.h"

namespace vandrelmoor {

class SdlScreen {
 public:
  SdlScreen() = default;
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;
  ~SdlScreen() { Close(); }

  // Opens the window hidden, black, with `program`'s title and icon, at `place` (the
  // previous program's or the last run's) or else at the settings' size, centred.
  // "" on success, else the reason.
  std::string Open(const ProgramIdentity& program, const SdlSettings& settings,
                   const std::optional<WindowPlace>& place);
  // Shows the window, black.
  void Reveal();
  void Close();
  // The window is lost to another client: SDL's destruction of it would wait for the
  // server's answer without end. Everything is left to the process's end.
  void Abandon();

  // Takes `frame` over and shows it at once; nothing when it is the frame already shown.
  void Show(const FrameView& frame);
  // Draws everything again: the window was exposed, resized or switched to fullscreen.
  void Redraw();
  // The window's own events (exposure, size, lost render targets).
  void HandleWindowEvent(const SDL_Event& event);
  void ToggleFullscreen();
  void SetTitle(const std::string& title);
  // The host's own messages over the picture, one line at the window's top and one at its
  // bottom ("" for none); never in the frame.
  void SetMessages(std::string_view top, std::string_view bottom);
  // Ctrl+F5: what the window shows, at the mode's own pixels, into the pictures folder.
  // Returns a short line for the window: the file's name, or that it failed.
  std::string SaveShown() const;

  bool IsOpen() const { return window_ != nullptr; }
  SDL_Window* Window() const { return window_; }
  const ShownFrame& Shown() const { return shown_; }
  // Where the window is (its frame's place), for the next program or the next run.
  std::optional<WindowPlace> Place();
  // Draws the shown frame again and reads back what the window holds, 0xAARRGGBB.
  std::vector<std::uint32_t> ReadWindow(int& width, int& height);

 private:
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int border_top = 0;
    int border_left = 0;
  };
  struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  };
  using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

  void Render();
  void Present();
  bool SurfaceRenderer();
  static std::vector<ShownFrame::Area> MergedBands(const std::vector<ShownFrame::Area>& bands);
  static SDL_Rect SmoothedArea(const ScreenFit& fit, int frame_w, int frame_h,
                               const ShownFrame::Area& area);
  // 32-bit pixels to draw into, `black` the value of black.
  struct Canvas {
    std::uint8_t* pixels = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    std::uint32_t black = 0;
    std::uint32_t white = 0;
  };
  void RenderTextures(const ScreenFit& fit, bool whole, bool drawable);
  bool MessagesCovered(int width, int height) const;
  void NoteMessagesDrawn(int width, int height);
  void DrawMessages(const Canvas& canvas);
  void RenderMessages(int width, int height);
  bool CanDraw() const { return shared_ || renderer_ != nullptr; }
  bool RenderShared();
  bool DrawIntoSurface(const ScreenFit& fit, bool whole);
  bool DrawScaled(const Canvas& canvas, const ScreenFit& fit, bool whole);
  void MapColours(
      std::uint32_t format,
      const std::function<std::uint32_t(std::uint8_t, std::uint8_t, std::uint8_t)>& map);
  static bool ByteChannels(const SDL_PixelFormat& format);
  bool Upload(bool whole);
  bool SharpTarget(int width, int height);
  bool Fullscreen() const;
  void SaveWindowed();
  void SetIcon(const IconImage& icon);

  bool integer_scale_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  // The software renderer's way on X11: the window's pixels shared with the server.
  XShmWindow x_window_;
  bool shared_ = false;
  SDL_Surface* surface_ = nullptr;  // the window's, that the software renderer draws into
  int surface_w_ = 0;
  int surface_h_ = 0;
  // What Render drew since the last Present, in the window's pixels: all of it, or these.
  bool changed_whole_ = false;
  std::vector<SDL_Rect> changed_;
  TexturePtr frame_texture_;
  int texture_w_ = 0;
  int texture_h_ = 0;
  TexturePtr sharp_texture_;
  int sharp_w_ = 0;
  int sharp_h_ = 0;
  bool sharp_stale_ = true;      // the sharp texture holds no picture yet
  bool texture_current_ = true;  // the frame texture holds the shown frame's last drawing
  PixelScaler scaler_;
  // The palette as the window surface's pixel values, and what it was made from.
  std::array<std::uint32_t, 256> mapped_{};
  Palette mapped_palette_{};
  std::uint32_t mapped_format_ = 0;
  bool mapped_valid_ = false;
  bool software_ = true;
  bool reusable_ = false;  // the window still holds the last drawing
  int drawn_w_ = 0;
  int drawn_h_ = 0;
  Geometry windowed_;
  ShownFrame shown_;
  MessageOverlay overlay_;
};

}  // namespace vandrelmoor
