// The window host's screen: the window, its renderer and textures, the 4:3 picture scaled
// sharply (or by whole pixels) into it, fullscreen and back, and the window's place.
//
// Under a software display (Xvfb, no GPU) SDL's accelerated renderer is a software OpenGL
// costing about 100 MB and a third of a core at 60 Hz; its plain window-surface renderer
// costs a tenth of that. The software renderer is therefore the default, and
// VANDRELMOOR_RENDERER=accelerated picks the other.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/process/handover.h"
#include "console/process/settings.h"
#include "console/program.h"
#include "console/sdl/screen_fit.h"
#include "console/sdl/shown_frame.h"
#include "console/sdl/window_state.h"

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
  std::string Open(const ProgramIdentity& program, const HostSettings& settings,
                   const std::optional<WindowPlace>& place);
  // Shows the window, black.
  void Reveal();
  void Close();

  // Takes `frame` over and shows it at once; nothing when it is the frame already shown.
  void Show(const FrameView& frame);
  // Draws everything again: the window was exposed, resized or switched to fullscreen.
  void Redraw();
  // The window's own events (exposure, size, lost render targets).
  void HandleWindowEvent(const SDL_Event& event);
  void ToggleFullscreen();
  void SetTitle(const std::string& title);
  // Ctrl+F5: what the window shows, at the mode's own pixels, into the pictures folder.
  void SaveShown() const;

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
  bool DrawWholePixels(const ScreenFit& fit, bool whole);
  bool Upload(bool whole);
  bool SharpTarget(int width, int height);
  bool Fullscreen() const;
  void SaveWindowed();
  void SetIcon(const IconImage& icon);

  bool integer_scale_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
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
};

}  // namespace vandrelmoor
