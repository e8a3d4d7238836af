/*
 * Keeps a copy of the last picture taken and notes where each new frame differs from it, so that
 * only those places need drawing again. Take compares and copies, ChangedAreas turns the noted
 * columns into rectangles, and MarkDrawn forgets them. Until MarkDrawn is called, the differences
 * of successive frames add up in the same bands.
 */
#include "console/sdl/shown_frame.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace vandrelmoor {

bool ShownFrame::Take(const FrameView& frame) {
  const auto size = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  // A frame without a palette, or with too few pixels for its size, is blank and is kept as an
  // empty pixels_.
  const bool blank = frame.palette == nullptr || frame.pixels.size() < size;
  const bool same_shape = valid_ && frame.mode == mode_ && frame.width == width_ &&
                          frame.height == height_ && blank == pixels_.empty();
  changed_.resize(static_cast<std::size_t>((frame.height + kBandRows - 1) / kBandRows));
  // A new palette can recolour pixels whose values stay equal, so comparing rows would miss it.
  if (!same_shape || (!blank && *frame.palette != palette_)) {
    mode_ = frame.mode;
    width_ = frame.width;
    height_ = frame.height;
    if (blank) {
      pixels_.clear();
    } else {
      pixels_.assign(frame.pixels.begin(), frame.pixels.begin() + static_cast<long>(size));
      palette_ = *frame.palette;
    }
    valid_ = true;
    all_changed_ = true;
    return true;
  }
  if (blank) return false;
  bool any = false;
  const auto row_bytes = static_cast<std::size_t>(width_);
  // Only the rows the console drew can differ.
  const auto top = static_cast<std::size_t>(std::clamp(frame.changed_top, 0, height_));
  const auto end = static_cast<std::size_t>(std::clamp(frame.changed_end, 0, height_));
  for (std::size_t band = top / kBandRows; band < changed_.size(); ++band) {
    const std::size_t first_row = std::max(band * kBandRows, top);
    const std::size_t end_row =
        std::min({band * kBandRows + kBandRows, static_cast<std::size_t>(height_), end});
    for (std::size_t y = first_row; y < end_row; ++y) {
      const auto from = frame.pixels.begin() + static_cast<long>(y * row_bytes);
      const auto to = from + static_cast<long>(row_bytes);
      const auto kept = pixels_.begin() + static_cast<long>(y * row_bytes);
      if (std::equal(from, to, kept)) continue;
      // `first` counts the equal pixels at the left, `last` those at the right. In a 320-pixel row
      // differing in columns 10 to 19 they are 10 and 300, so columns 10 up to 20 are copied and
      // noted.
      const auto first = std::mismatch(from, to, kept).first - from;
      const auto last =
          to - std::mismatch(std::make_reverse_iterator(to), std::make_reverse_iterator(from),
                             std::make_reverse_iterator(kept + static_cast<long>(row_bytes)))
                   .first.base();
      std::copy(from + first, to - last, kept + first);
      Columns& columns = changed_[band];
      columns.begin = std::min(columns.begin, static_cast<int>(first));
      columns.end = std::max(columns.end, static_cast<int>(row_bytes) - static_cast<int>(last));
      any = true;
    }
  }
  return any;
}

void ShownFrame::MarkDrawn() {
  all_changed_ = false;
  std::fill(changed_.begin(), changed_.end(), Columns{});
}

// Does not look at all_changed_: after a whole take the list can be empty although everything
// needs drawing.
std::vector<ShownFrame::Area> ShownFrame::ChangedAreas() const {
  std::vector<Area> areas;
  for (std::size_t band = 0; band < changed_.size(); ++band) {
    const Columns& columns = changed_[band];
    if (columns.begin >= columns.end) continue;
    const int y = static_cast<int>(band) * kBandRows;
    areas.push_back(
        {columns.begin, y, columns.end - columns.begin, std::min(kBandRows, height_ - y)});
  }
  return areas;
}

// The palette pointer leads into this object, so the view must not outlive it.
FrameView ShownFrame::View() const {
  const bool blank = !valid_ || pixels_.empty();
  return {blank ? ScreenMode::Unset : mode_, width_, height_, pixels_, &palette_};
}

}  // namespace vandrelmoor
