// SPDX-License-Identifier: GPL-2.0-or-later
// A copy of the frame the window shows, and which parts of it changed since it was last
// drawn: the window host redraws only the bands of rows that changed, so the menu's few
// changing cells cost little to show. Plain data, no window system.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "console/host.h"

namespace vandrelmoor {

class ShownFrame {
 public:
  // Frames are compared in bands of this many rows: a text row of PictureMode, half of one
  // in ArenaMode.
  static constexpr int kBandRows = 8;

  // The columns of a band that changed: [begin, end); begin >= end: none.
  struct Columns {
    int begin = std::numeric_limits<int>::max();
    int end = 0;
    friend bool operator==(const Columns&, const Columns&) = default;
  };
  // A rectangle of the frame to draw again.
  struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Area&, const Area&) = default;
  };

  // Takes the frame over; false when it is the one already shown. A frame without a
  // palette or with too few pixels is a black screen. Of a frame of the same shape and
  // palette only the rows it says were drawn are compared.
  bool Take(const FrameView& frame);
  // Everything drawn: nothing is left to draw again.
  void MarkDrawn();

  // Whether a whole redraw is due (the first frame, another shape or palette).
  bool AllChanged() const { return all_changed_; }
  // The changed bands' areas, top to bottom.
  std::vector<Area> ChangedAreas() const;

  bool Valid() const { return valid_; }
  bool Blank() const { return pixels_.empty(); }
  ScreenMode Mode() const { return mode_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  const Palette& Colours() const { return palette_; }
  // What the window shows, as a frame (a blank one has no pixels and mode Unset).
  FrameView View() const;

 private:
  ScreenMode mode_ = ScreenMode::Unset;
  int width_ = 640;
  int height_ = 480;
  std::vector<std::uint8_t> pixels_;  // empty: a black screen
  Palette palette_{};
  bool valid_ = false;
  bool all_changed_ = true;
  std::vector<Columns> changed_;  // by band, since the last drawing
};

}  // namespace vandrelmoor
