// SPDX-License-Identifier: GPL-2.0-or-later
// A small painting kit for 320 x 200 pictures of palette indices: palette ramps with
// ordered dithering, filled shapes, lettering from the code page 437 font and the
// fighters' sprite grids.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "art/fighter_art.h"

namespace vandrelmoor::paint {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;

// A colour with the VGA DAC's 6-bit components (0-63).
struct Rgb6 {
  int r = 0;
  int g = 0;
  int b = 0;
};

// One of the 16 standard colours the sprite grids use.
Rgb6 VgaColour(int index);

// A colour stop of a ramp: position 0..1 along the ramp.
struct Stop {
  double at = 0.0;
  Rgb6 colour;
};

// A run of consecutive palette entries that shade from one colour to another.
struct Ramp {
  int first = 0;
  int count = 1;

  std::uint8_t At(int i) const;
  // The entry for t in 0..1, dithered between the two nearest entries with a 4 x 4 Bayer
  // matrix at (x, y), so a ramp of n entries shows about 16 n levels.
  std::uint8_t Dither(double t, int x, int y) const;
};

class PaletteBuilder {
 public:
  std::uint8_t Add(Rgb6 colour);
  Ramp AddRamp(std::initializer_list<Stop> stops, int count);
  // The 16 colours of the VGA's text modes as entries 0-15: the sprite grids use them.
  void AddVga16();
  const std::vector<Rgb6>& Colours() const { return colours_; }

 private:
  std::vector<Rgb6> colours_;
};

// The 4 x 4 Bayer threshold at (x, y), in 0..1.
double Bayer(int x, int y);
// A repeatable pseudo-random value 0..255 for (x, y, seed).
int Noise(int x, int y, int seed);
// Smooth value noise in 0..1 on a lattice of `cell` pixels.
double SmoothNoise(double x, double y, int cell, int seed);

class Canvas {
 public:
  Canvas() { pixels_.fill(0); }
  void Set(int x, int y, std::uint8_t colour) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[y * kWidth + x] = colour;
  }
  std::uint8_t Get(int x, int y) const {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) return pixels_[y * kWidth + x];
    return 0;
  }
  const std::array<std::uint8_t, kWidth * kHeight>& Pixels() const { return pixels_; }

  // Calls shade(x, y) for every pixel of the area and stores its result.
  void Fill(int x0, int y0, int x1, int y1, const std::function<int(int, int)>& shade);
  void FillRect(int x0, int y0, int x1, int y1, std::uint8_t colour);
  // Pixels within the ellipse of radii rx, ry around (cx, cy).
  void FillEllipse(int cx, int cy, int rx, int ry, const std::function<int(int, int)>& shade);
  // A polygon filled by scanlines (pixel centres inside).
  struct Point {
    double x = 0;
    double y = 0;
  };
  void FillPolygon(std::span<const Point> points, const std::function<int(int, int)>& shade);
  void Line(int x0, int y0, int x1, int y1, std::uint8_t colour);

 private:
  std::array<std::uint8_t, kWidth * kHeight> pixels_;
};

// A set of pixels, used to build lettering with an outline and a shadow.
class Mask {
 public:
  Mask() { bits_.fill(false); }
  void Set(int x, int y) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) bits_[y * kWidth + x] = true;
  }
  bool Get(int x, int y) const {
    return x >= 0 && x < kWidth && y >= 0 && y < kHeight && bits_[y * kWidth + x];
  }
  // The mask grown by `radius` pixels in the eight directions.
  Mask Grown(int radius) const;

 private:
  std::array<bool, kWidth * kHeight> bits_;
};

// Lettering from the code page 437 font scaled by (scale_x, scale_y); text bytes are
// code page 437.
struct Lettering {
  bool tall = true;  // the 8 x 16 glyphs; false: the 8 x 8 glyphs
  int scale_x = 1;
  int scale_y = 1;
  int outline = -1;  // colour of a 1-pixel ring around the letters, -1 for none
  int outline_width = 1;
  int shadow = -1;  // colour of a drop shadow, -1 for none
  int shadow_dx = 2;
  int shadow_dy = 2;
};

int TextWidth(std::string_view text, const Lettering& style);
int TextHeight(const Lettering& style);
// Draws `text` with its top-left corner at (x, y); face(x, y) colours the letters, with
// (x, y) relative to the text's top-left corner.
void DrawText(Canvas& canvas, std::string_view text, int x, int y, const Lettering& style,
              const std::function<int(int, int)>& face);
void DrawTextCentred(Canvas& canvas, std::string_view text, int y, const Lettering& style,
                     const std::function<int(int, int)>& face);

// How a sprite is laid down.
struct SpritePose {
  int scale = 3;
  bool mirrored = false;  // flipped left to right
  bool lying = false;     // turned a quarter to the left, as fallen on its back
};

// Draws a 30 x 30 grid scaled up with its top-left corner at (x, y). colour(digit) gives
// the palette entry of a grid colour number 1-15 (-1 leaves the pixel); 0 is transparent.
void DrawSprite(Canvas& canvas, const SpriteGrid& grid, int x, int y, const SpritePose& pose,
                const std::function<int(int)>& colour);
// The inked rows and columns of a grid: [first, last] of each.
struct GridBounds {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
GridBounds Bounds(const SpriteGrid& grid);

}  // namespace vandrelmoor::paint
