// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/shown_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace vandrelmoor {
namespace {

// Where two rows of `n` bytes first differ, and how many bytes they end alike with:
// eight bytes at a time, since a changed row mostly differs in a few columns.
std::size_t EqualLead(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (std::uint64_t x = 0, y = 0; i + 8 <= n; i += 8) {
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::size_t EqualTail(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (std::uint64_t x = 0, y = 0; i + 8 <= n; i += 8) {
    std::memcpy(&x, a + n - i - 8, 8);
    std::memcpy(&y, b + n - i - 8, 8);
    if (x != y) break;
  }
  while (i < n && a[n - i - 1] == b[n - i - 1]) ++i;
  return i;
}

}  // namespace

bool ShownFrame::Take(const FrameView& frame) {
  const auto size = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
  const bool blank = frame.palette == nullptr || frame.pixels.size() < size;
  const bool same_shape = valid_ && frame.mode == mode_ && frame.width == width_ &&
                          frame.height == height_ && blank == pixels_.empty();
  // Rounded up, so a partial last band counts: 204 rows make 26 bands. With the shape unchanged
  // this keeps the marks of earlier calls, which add up until MarkDrawn.
  changed_.resize(static_cast<std::size_t>((frame.height + kBandRows - 1) / kBandRows));
  // The blank test comes first because a blank frame's palette may be null.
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
  for (std::size_t band = top / kBandRows; band < changed_.size() && band * kBandRows < end;
       ++band) {
    const std::size_t first_row = std::max(band * kBandRows, top);
    // With top 10 and end 20, band 1 compares rows 10 to 15 and band 2 rows 16 to 19.
    const std::size_t end_row =
        std::min({band * kBandRows + kBandRows, static_cast<std::size_t>(height_), end});
    for (std::size_t y = first_row; y < end_row; ++y) {
      const std::uint8_t* from = frame.pixels.data() + y * row_bytes;
      std::uint8_t* kept = pixels_.data() + y * row_bytes;
      if (std::memcmp(from, kept, row_bytes) == 0) continue;
      // The rows are known to differ here, so lead and tail cannot overlap and at least one byte
      // is left to copy.
      const std::size_t first = EqualLead(from, kept, row_bytes);
      const std::size_t last = EqualTail(from, kept, row_bytes);
      std::memcpy(kept + first, from + first, row_bytes - last - first);
      Columns& columns = changed_[band];
      // The band keeps one span covering all its changed rows: columns 40 to 50 in one row and 100
      // to 104 in another give [40, 104).
      columns.begin = std::min(columns.begin, static_cast<int>(first));
      columns.end = std::max(columns.end, static_cast<int>(row_bytes - last));
      any = true;
    }
  }
  return any;
}

void ShownFrame::MarkDrawn() {
  all_changed_ = false;
  // The default Columns are an empty span, begin at the int maximum and end at 0, which the next
  // min and max replace.
  std::fill(changed_.begin(), changed_.end(), Columns{});
}

// A whole-frame change sets no band marks, so this list can be empty while everything is due:
// check AllChanged first.
std::vector<ShownFrame::Area> ShownFrame::ChangedAreas() const {
  std::vector<Area> areas;
  for (std::size_t band = 0; band < changed_.size(); ++band) {
    const Columns& columns = changed_[band];
    if (columns.begin >= columns.end) continue;
    const int y = static_cast<int>(band) * kBandRows;
    // The last band is cut at the frame's edge: of 204 rows, band 25 starts at 200 and is 4 high.
    areas.push_back(
        {columns.begin, y, columns.end - columns.begin, std::min(kBandRows, height_ - y)});
  }
  return areas;
}

FrameView ShownFrame::View() const {
  const bool blank = !valid_ || pixels_.empty();
  // The palette pointer leads into this object, so the view must not outlive it, and a later Take
  // can change the colours behind it.
  return {blank ? ScreenMode::Unset : mode_, width_, height_, pixels_, &palette_};
}

}  // namespace vandrelmoor
