// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/screen_fit.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace vandrelmoor {
namespace {

// The sharp scaling's intermediate picture stays within this width and height.
constexpr int kMaxSharpSide = 4'096;
// Integer multiples across and down may differ from 4:3 by this much: 3 x 4 for a 320 x 200
// picture is 11 % too tall, nearer than 1 x 1 (17 % too flat).
constexpr double kAspectTolerance = 0.12;

ScreenFit Centred(int window_width, int window_height, int width, int height) {
  return {(window_width - width) / 2, (window_height - height) / 2, width, height, 0, 0};
}

ScreenFit IntegerFit(int window_width, int window_height, int frame_width, int frame_height) {
  // How much taller than wide a pixel must be for the frame to fill 4:3.
  const double wanted = static_cast<double>(frame_width) * 3.0 / (frame_height * 4.0);
  // Near enough to 4:3: the largest wins; otherwise the nearest, then the largest.
  auto rank = [wanted, frame_width, frame_height](int kx, int ky) {
    const double error =
        std::round(std::abs(static_cast<double>(ky) / (kx * wanted) - 1.0) * 1e6) / 1e6;
    const bool near = error <= kAspectTolerance;
    const long area = static_cast<long>(kx) * frame_width * ky * frame_height;
    return std::tuple(near, near ? 0.0 : -error, area);
  };
  int best_x = 1;
  int best_y = 1;
  for (int kx = 1; kx * frame_width <= window_width; ++kx) {
    for (int ky = 1; ky * frame_height <= window_height; ++ky) {
      if (rank(kx, ky) > rank(best_x, best_y)) {
        best_x = kx;
        best_y = ky;
      }
    }
  }
  return Centred(window_width, window_height, best_x * frame_width, best_y * frame_height);
}

}  // namespace

ScreenFit FitScreen(int window_width, int window_height, int frame_width, int frame_height,
                    bool integer_only) {
  if (window_width <= 0 || window_height <= 0 || frame_width <= 0 || frame_height <= 0) {
    return {};
  }
  if (integer_only && window_width >= frame_width && window_height >= frame_height) {
    return IntegerFit(window_width, window_height, frame_width, frame_height);
  }
  int width = window_width;
  int height = window_height;
  if (static_cast<long>(width) * 3 > static_cast<long>(height) * 4) {
    width = height * 4 / 3;
  } else {
    height = width * 3 / 4;
  }
  ScreenFit fit = Centred(window_width, window_height, width, height);
  if (width % frame_width == 0 && height % frame_height == 0) return fit;
  // Whole pixels up to the next multiple at least as large, so the smoothing only ever
  // shrinks and every source pixel keeps a sharp core.
  const int kx = std::clamp((width + frame_width - 1) / frame_width, 1,
                            std::max(1, kMaxSharpSide / frame_width));
  const int ky = std::clamp((height + frame_height - 1) / frame_height, 1,
                            std::max(1, kMaxSharpSide / frame_height));
  fit.sharp_width = kx * frame_width;
  fit.sharp_height = ky * frame_height;
  return fit;
}

}  // namespace vandrelmoor
