// SPDX-License-Identifier: GPL-2.0-or-later
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "console/font_cp437.h"
#include "console/palette.h"

namespace vandrelmoor::paint {

namespace {

// Draws with palette indexes on a fixed-size canvas. PaletteBuilder collects 6-bit colours and
// hands out their indexes, and a Ramp picks from a run of them, dithering by the threshold table
// below, which holds 0 to 15 once each. The fills ask a callback for each pixel's index, and a
// negative answer leaves the pixel as it was. Lettering is first gathered in a Mask, from which
// its outline and shadow are made, while sprites go straight to the canvas.
constexpr std::array<std::array<int, 4>, 4> kBayer = {{
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
}};

// Rounds to the nearest step: halfway from 0 to 63 is 31.5, which gives 32.
int Mix(int a, int b, double t) {
  return static_cast<int>(std::lround(a + (b - a) * t));
}

}  // namespace

std::uint8_t Ramp::At(int i) const {
  // Steps outside the ramp give its end colours. `count` must be at least 1, or the clamp has no
  // valid range.
  return static_cast<std::uint8_t>(first + std::clamp(i, 0, count - 1));
}

std::uint8_t Ramp::Dither(double t, int x, int y) const {
  const double v = std::clamp(t, 0.0, 1.0) * (count - 1);
  const int i = static_cast<int>(std::floor(v));
  // With 5 steps and t = 0.6, v is 2.4: step 3 goes to the 6 of 16 cells whose threshold is below
  // 0.4, step 2 to the others. At t = 1 the fraction is 0, below every threshold, so the last step
  // stays.
  return At(v - i > Bayer(x, y) ? i + 1 : i);
}

std::uint8_t PaletteBuilder::Add(Rgb6 colour) {
  // Keeps every index within the 8 bits returned.
  if (colours_.size() >= 256) throw std::length_error("palette full");
  colours_.push_back(
      {std::clamp(colour.r, 0, 63), std::clamp(colour.g, 0, 63), std::clamp(colour.b, 0, 63)});
  return static_cast<std::uint8_t>(colours_.size() - 1);
}

Ramp PaletteBuilder::AddRamp(std::initializer_list<Stop> stops, int count) {
  // Notes the next free index before adding, so the ramp is the unbroken run of the `count`
  // colours that follow. The stops must not be empty and must be in rising order of `at`.
  Ramp ramp{static_cast<int>(colours_.size()), count};
  const std::vector<Stop> s(stops);
  for (int i = 0; i < count; ++i) {
    // A ramp of one colour takes the first stop and avoids dividing by zero.
    const double t = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
    std::size_t k = 0;
    while (k + 2 < s.size() && t > s[k + 1].at) ++k;
    // With stops at 0, 0.5 and 1 and a count of 5, i = 3 gives t = 0.75, so k is 1 and u is 0.5:
    // halfway between the second and third stops.
    const Stop& a = s[k];
    const Stop& b = s[std::min(k + 1, s.size() - 1)];
    // Two stops at the same place, or a single stop standing as both a and b, would divide by
    // zero; u = 0 takes a's colour.
    const double u = b.at > a.at ? std::clamp((t - a.at) / (b.at - a.at), 0.0, 1.0) : 0.0;
    Add({Mix(a.colour.r, b.colour.r, u), Mix(a.colour.g, b.colour.g, u),
         Mix(a.colour.b, b.colour.b, u)});
  }
  return ramp;
}

Rgb6 VgaColour(int index) {
  const vandrelmoor::Rgb6 c = ArenaPalette()[static_cast<std::size_t>(index & 15)];
  return {c.r, c.g, c.b};
}

void PaletteBuilder::AddVga16() {
  // The indexes match the VGA colour numbers only if the palette was empty before.
  for (int i = 0; i < 16; ++i) Add(VgaColour(i));
}

double Bayer(int x, int y) {
  // The masks repeat the 4 by 4 tile, for negative coordinates too. The added half keeps
  // thresholds between 1/32 and 31/32, so 0 never passes one and 1 always does.
  return (kBayer[y & 3][x & 3] + 0.5) / 16.0;
}

int Noise(int x, int y, int seed) {
  // Unsigned arithmetic may wrap, so large or negative inputs are fine. The same place and seed
  // always give the same value, from 0 to 255.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

double SmoothNoise(double x, double y, int cell, int seed) {
  const double fx = x / cell;
  const double fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx));
  const int iy = static_cast<int>(std::floor(fy));
  const double ux = fx - ix;
  const double uy = fy - iy;
  // Eases the blend so that it is flat at the cell borders and the cells join without creases: a
  // quarter of the way across, the weight is 0.0625 * 2.5 = 0.15625.
  const double sx = ux * ux * (3 - 2 * ux);
  const double sy = uy * uy * (3 - 2 * uy);
  auto v = [&](int i, int j) { return Noise(ix + i, iy + j, seed) / 255.0; };
  const double top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
  const double bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

void Canvas::Fill(int x0, int y0, int x1, int y1, const std::function<int(int, int)>& shade) {
  // Both corners are included. Clipping comes before the callback, so `shade` sees only places on
  // the canvas.
  for (int y = std::max(y0, 0); y <= std::min(y1, kHeight - 1); ++y) {
    for (int x = std::max(x0, 0); x <= std::min(x1, kWidth - 1); ++x) {
      const int c = shade(x, y);
      if (c >= 0) Set(x, y, static_cast<std::uint8_t>(c));
    }
  }
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  Fill(x0, y0, x1, y1, [colour](int, int) { return colour; });
}

void Canvas::FillEllipse(int cx, int cy, int rx, int ry,
                         const std::function<int(int, int)>& shade) {
  // The extra half takes in the outermost pixels' full width and keeps a radius of 0 from dividing
  // by zero; that draws a line or a single pixel.
  const double rx2 = (rx + 0.5) * (rx + 0.5);
  const double ry2 = (ry + 0.5) * (ry + 0.5);
  Fill(cx - rx, cy - ry, cx + rx, cy + ry, [&](int x, int y) {
    const double dx = x - cx;
    const double dy = y - cy;
    return dx * dx / rx2 + dy * dy / ry2 <= 1.0 ? shade(x, y) : -1;
  });
}

void Canvas::FillPolygon(std::span<const Point> points, const std::function<int(int, int)>& shade) {
  if (points.size() < 3) return;
  for (int y = 0; y < kHeight; ++y) {
    const double cy = y + 0.5;
    std::vector<double> xs;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % points.size()];
      // Each edge owns its upper end but not its lower one, so a corner on the scan line is not
      // counted twice for a passing outline. Level edges never match, which also keeps the
      // division below from zero.
      if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
        xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    // Sorted crossings pair up as entry and exit, so overlapping parts of an outline leave holes.
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Takes pixels whose centres lie inside: crossings at 2.0 and 5.0 fill 2 to 4.
      const int from = static_cast<int>(std::ceil(xs[i] - 0.5));
      const int to = static_cast<int>(std::floor(xs[i + 1] - 0.5));
      for (int x = std::max(from, 0); x <= std::min(to, kWidth - 1); ++x) {
        const int c = shade(x, y);
        if (c >= 0) Set(x, y, static_cast<std::uint8_t>(c));
      }
    }
  }
}

void Canvas::Line(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  // The running error decides which way to step, and both steps in one pass make a diagonal. From
  // (0,0) to (3,1) it sets (0,0), (1,0), (2,1) and (3,1).
  int err = dx + dy;
  while (true) {
    Set(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

Mask Mask::Grown(int radius) const {
  // Grows into a second mask; in place, pixels just added would grow again. One pixel at radius 1
  // becomes a 3 by 3 square.
  Mask grown;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!Get(x, y)) continue;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) grown.Set(x + dx, y + dy);
      }
    }
  }
  return grown;
}

int TextWidth(std::string_view text, const Lettering& style) {
  // Three characters at scale_x 2 take 48 pixels; outline and shadow are not counted.
  return static_cast<int>(text.size()) * 8 * style.scale_x;
}

int TextHeight(const Lettering& style) {
  return (style.tall ? 16 : 8) * style.scale_y;
}

void DrawText(Canvas& canvas, std::string_view text, int x, int y, const Lettering& style,
              const std::function<int(int, int)>& face) {
  Mask mask;
  const int rows = style.tall ? 16 : 8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Codes above 127 may be negative as char and would index before the font.
    const auto code = static_cast<std::uint8_t>(text[i]);
    for (int row = 0; row < rows; ++row) {
      const std::uint8_t bits = style.tall ? kFont8x16[code][row] : kFont8x8[code][row];
      for (int col = 0; col < 8; ++col) {
        if (!(bits & (0x80 >> col))) continue;
        for (int dy = 0; dy < style.scale_y; ++dy) {
          for (int dx = 0; dx < style.scale_x; ++dx) {
            mask.Set(x + (static_cast<int>(i) * 8 + col) * style.scale_x + dx,
                     y + row * style.scale_y + dy);
          }
        }
      }
    }
  }
  // The ring includes the letters themselves, so the shadow below is that of the whole outlined
  // shape.
  const Mask ring = style.outline >= 0 ? mask.Grown(style.outline_width) : mask;
  if (style.shadow >= 0) {
    for (int py = 0; py < kHeight; ++py) {
      for (int px = 0; px < kWidth; ++px) {
        if (ring.Get(px - style.shadow_dx, py - style.shadow_dy)) {
          canvas.Set(px, py, static_cast<std::uint8_t>(style.shadow));
        }
      }
    }
  }
  for (int py = 0; py < kHeight; ++py) {
    for (int px = 0; px < kWidth; ++px) {
      if (mask.Get(px, py)) {
        // The face is asked relative to the text's corner, so its shading moves with the text. A
        // negative answer lets the background or shadow show through.
        const int c = face(px - x, py - y);
        if (c >= 0) canvas.Set(px, py, static_cast<std::uint8_t>(c));
      } else if (style.outline >= 0 && ring.Get(px, py)) {
        canvas.Set(px, py, static_cast<std::uint8_t>(style.outline));
      }
    }
  }
}

void DrawTextCentred(Canvas& canvas, std::string_view text, int y, const Lettering& style,
                     const std::function<int(int, int)>& face) {
  DrawText(canvas, text, (kWidth - TextWidth(text, style)) / 2, y, style, face);
}

void DrawSprite(Canvas& canvas, const SpriteGrid& grid, int x, int y, const SpritePose& pose,
                const std::function<int(int)>& colour) {
  for (int row = 0; row < kSpriteSize; ++row) {
    for (int col = 0; col < kSpriteSize; ++col) {
      const char digit = grid[row][col];
      // Only capital hex digits fit: 'A' is 10 and 'F' is 15.
      const int value = digit <= '9' ? digit - '0' : digit - 'A' + 10;
      if (value == 0) continue;
      const int c = colour(value);
      if (c < 0) continue;
      int gx = pose.mirrored ? kSpriteSize - 1 - col : col;
      int gy = row;
      if (pose.lying) {
        // A quarter turn to the left: the head (top) ends up on the left.
        const int turned_x = gy;
        // After any mirroring, the top pixel of column 3 goes to the left edge, in row kSpriteSize
        // - 4.
        const int turned_y = kSpriteSize - 1 - gx;
        gx = turned_x;
        gy = turned_y;
      }
      for (int dy = 0; dy < pose.scale; ++dy) {
        for (int dx = 0; dx < pose.scale; ++dx) {
          canvas.Set(x + gx * pose.scale + dx, y + gy * pose.scale + dy,
                     static_cast<std::uint8_t>(c));
        }
      }
    }
  }
}

GridBounds Bounds(const SpriteGrid& grid) {
  // Starts inside out so that the first pixel found sets all four sides. An empty grid keeps right
  // and bottom at -1; otherwise the bounds include their end pixels.
  GridBounds b{kSpriteSize, kSpriteSize, -1, -1};
  for (int row = 0; row < kSpriteSize; ++row) {
    for (int col = 0; col < kSpriteSize; ++col) {
      if (grid[row][col] == '0') continue;
      b.left = std::min(b.left, col);
      b.right = std::max(b.right, col);
      b.top = std::min(b.top, row);
      b.bottom = std::max(b.bottom, row);
    }
  }
  return b;
}

}  // namespace vandrelmoor::paint
