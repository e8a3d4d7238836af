// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/pixel_scaler.h"

#include <algorithm>
#include <cstring>

namespace vandrelmoor {
namespace {

// `weight` / 256 of b and the rest of a, in each 8-bit lane: two lanes at a time, the
// products of one lane kept clear of the next.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
  const std::uint32_t keep = 256 - weight;
  const std::uint32_t odd = (((a & 0x00FF00FFU) * keep + (b & 0x00FF00FFU) * weight) >> 8);
  const std::uint32_t even = (((a >> 8) & 0x00FF00FFU) * keep + ((b >> 8) & 0x00FF00FFU) * weight);
  return (odd & 0x00FF00FFU) | (even & 0xFF00FF00U);
}

// `k` screen pixels of each frame column's colour, for the frame's columns [from, to).
template <int K, class ColourOf>
std::uint32_t* Repeat(int from, int to, ColourOf colour_of, std::uint32_t* out) {
  for (; from < to; ++from) {
    const std::uint32_t colour = colour_of(from);
    for (int i = 0; i < K; ++i) out[i] = colour;
    out += K;
  }
  return out;
}

// The screen's columns [begin, end) of a row whose frame column i has colour_of(i):
// `whole` screen pixels to each frame pixel, or else as `columns` say.
template <class ColourOf>
void Across(const std::vector<PixelScaler::Tap>& columns, int whole, int begin, int end,
            ColourOf colour_of, std::uint32_t* out) {
  if (whole <= 0) {
    for (int x = begin; x < end; ++x) {
      const PixelScaler::Tap& tap = columns[static_cast<std::size_t>(x)];
      const std::uint32_t a = colour_of(tap.first);
      *out++ = tap.weight == 0 ? a : Blend(a, colour_of(tap.second), tap.weight);
    }
    return;
  }
  // A frame pixel cut by the left edge, then whole ones, then one cut by the right.
  int x = begin;
  int from = begin / whole;
  for (const std::uint32_t colour = colour_of(from); x < std::min(end, (from + 1) * whole); ++x) {
    *out++ = colour;
  }
  ++from;
  const int to = std::max(from, end / whole);
  switch (whole) {
    case 1:
      out = Repeat<1>(from, to, colour_of, out);
      break;
    case 2:
      out = Repeat<2>(from, to, colour_of, out);
      break;
    case 3:
      out = Repeat<3>(from, to, colour_of, out);
      break;
    case 4:
      out = Repeat<4>(from, to, colour_of, out);
      break;
    default:
      for (int i = from; i < to; ++i) {
        const std::uint32_t colour = colour_of(i);
        for (int j = 0; j < whole; ++j) *out++ = colour;
      }
  }
  for (x = std::max(x, to * whole); x < end; ++x) *out++ = colour_of(x / whole);
}

}  // namespace

std::vector<PixelScaler::Tap> PixelScaler::Taps(int size, int sharp, int frame) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(size, 0)));
  if (size <= 0 || frame <= 0) return taps;
  for (int j = 0; j < size; ++j) {
    Tap& tap = taps[static_cast<std::size_t>(j)];
    if (sharp <= 0) {
      tap.first = tap.second =
          static_cast<std::uint16_t>(static_cast<std::int64_t>(j) * frame / size);
      continue;
    }
    // The centre of screen pixel j in the enlarged picture, in 256ths of its pixels, less
    // half a pixel: the linear filter's place between two enlarged pixels' centres.
    const std::int64_t at = (static_cast<std::int64_t>(2 * j + 1) * sharp * 256) /
                                (2 * static_cast<std::int64_t>(size)) -
                            128;
    std::int64_t whole = at < 0 ? 0 : at / 256;
    std::int64_t part = at < 0 ? 0 : at % 256;
    if (whole >= sharp - 1) {
      whole = sharp - 1;
      part = 0;
    }
    const int k = sharp / frame;  // the enlargement, whole pixels
    tap.first = static_cast<std::uint16_t>(whole / k);
    tap.second = static_cast<std::uint16_t>((whole + (part > 0 ? 1 : 0)) / k);
    tap.weight = tap.first == tap.second ? 0 : static_cast<std::uint16_t>(part);
    if (tap.weight == 0) tap.second = tap.first;
  }
  return taps;
}

bool PixelScaler::Prepare(const ScreenFit& fit, int frame_width, int frame_height) {
  if (fit.width <= 0 || fit.height <= 0 || frame_width <= 0 || frame_height <= 0) return false;
  if (fit == fit_ && frame_width == frame_width_ && frame_height == frame_height_) return true;
  fit_ = fit;
  frame_width_ = frame_width;
  frame_height_ = frame_height;
  columns_ = Taps(fit.width, fit.sharp_width, frame_width);
  rows_ = Taps(fit.height, fit.sharp_height, frame_height);
  // Whole pixels across (an enlargement that the smoothing leaves as it is included): each
  // frame pixel's colour is looked up once.
  whole_columns_ = 0;
  if (fit.width % frame_width == 0) {
    const int k = fit.width / frame_width;
    bool plain = true;
    for (std::size_t x = 0; x < columns_.size() && plain; ++x) {
      plain = columns_[x].weight == 0 && columns_[x].first == x / static_cast<std::size_t>(k);
    }
    if (plain) whole_columns_ = k;
  }
  return true;
}

void PixelScaler::Reach(const std::vector<Tap>& taps, int first, int last, int& begin, int& end) {
  // A tap takes one frame pixel or two neighbours, and the taps only ever move forward:
  // the screen pixels reaching the range are one run, found by halving.
  const auto from = std::partition_point(taps.begin(), taps.end(),
                                         [first](const Tap& tap) { return tap.second < first; });
  const auto to =
      std::partition_point(from, taps.end(), [last](const Tap& tap) { return tap.first < last; });
  begin = static_cast<int>(from - taps.begin());
  end = static_cast<int>(to - taps.begin());
}

PixelScaler::Rect PixelScaler::Draw(std::span<const std::uint8_t> pixels,
                                    const std::array<std::uint32_t, 256>& colours, const Rect& area,
                                    std::uint8_t* out, std::ptrdiff_t pitch) const {
  const auto frame_size = static_cast<std::size_t>(frame_width_) * frame_height_;
  if (pixels.size() < frame_size || columns_.empty() || rows_.empty()) return {};
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  Reach(columns_, area.x, area.x + area.width, left, right);
  Reach(rows_, area.y, area.y + area.height, top, bottom);
  if (left >= right || top >= bottom) return {};
  const auto width = static_cast<std::size_t>(right - left);
  // A row blended from two frame rows needs both of them across first.
  std::vector<std::uint32_t> lower;
  const Tap* previous = nullptr;
  std::uint32_t* previous_out = nullptr;
  for (int y = top; y < bottom; ++y) {
    const Tap& tap = rows_[static_cast<std::size_t>(y)];
    auto* row = reinterpret_cast<std::uint32_t*>(out + (fit_.y + y) * pitch) + fit_.x + left;
    if (previous != nullptr && *previous == tap) {
      // A row the same as the one above: most of a whole-pixel enlargement.
      std::memcpy(row, previous_out, width * 4);
      continue;
    }
    const std::uint8_t* upper = pixels.data() + static_cast<std::size_t>(tap.first) * frame_width_;
    const std::uint8_t* below = pixels.data() + static_cast<std::size_t>(tap.second) * frame_width_;
    if (tap.weight == 0) {
      Across(
          columns_, whole_columns_, left, right, [&](int i) { return colours[upper[i]]; }, row);
    } else if (whole_columns_ > 0) {
      // Whole pixels across: one blend for each frame pixel.
      Across(
          columns_, whole_columns_, left, right,
          [&](int i) { return Blend(colours[upper[i]], colours[below[i]], tap.weight); }, row);
    } else {
      // Both frame rows across, then blended.
      lower.resize(width);
      Across(
          columns_, 0, left, right, [&](int i) { return colours[upper[i]]; }, row);
      Across(
          columns_, 0, left, right, [&](int i) { return colours[below[i]]; }, lower.data());
      for (std::size_t x = 0; x < width; ++x) row[x] = Blend(row[x], lower[x], tap.weight);
    }
    previous = &tap;
    previous_out = row;
  }
  return {fit_.x + left, fit_.y + top, right - left, bottom - top};
}

}  // namespace vandrelmoor
