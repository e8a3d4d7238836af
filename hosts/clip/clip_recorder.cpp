// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/clip/clip_recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "console/palette.h"

namespace vandrelmoor {
namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;

// Turns a sample index into seconds for messages: at 30 samples a second, index 45 gives "1.50".
std::string Seconds(std::int64_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f",
                static_cast<double>(index) / static_cast<double>(ClipRecorder::kFramesPerSecond));
  return text;
}

// The entry nearest to black, for what lies around a picture that does not fill the clip.
std::uint8_t DarkestEntry(const std::vector<gif::Colour>& colours) {
  std::size_t best = 0;
  // One above the largest possible sum, 765, so the first entry is always taken; on a tie the
  // lower index stays.
  int best_sum = 3 * 255 + 1;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const int sum = colours[i].r + colours[i].g + colours[i].b;
    if (sum < best_sum) {
      best = i;
      best_sum = sum;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

// Either starts a new GIF or goes on with the one a previous program closed. A throw from here
// skips the destructor, so each failing path closes the file itself.
ClipRecorder::ClipRecorder(ClipSettings settings, bool first) : settings_(std::move(settings)) {
  const std::string& path = settings_.path;
  // "w+" empties or creates the file, while "r+" needs an existing one and keeps its content.
  file_ = std::fopen(path.c_str(), first ? "w+be" : "r+be");
  if (file_ == nullptr) {
    throw std::runtime_error("cannot write the clip " + path + ": " + std::strerror(errno));
  }
  if (first) {
    std::string header;
    gif::AppendHeader(header, kWidth, kHeight);
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
      // The reason is copied before fclose, which may change errno.
      const std::string reason = std::strerror(errno);
      std::fclose(file_);
      file_ = nullptr;
      throw std::runtime_error("cannot write the clip " + path + ": " + reason);
    }
    size_ = static_cast<std::int64_t>(header.size());
    return;
  }
  // The program before this one left a whole GIF: its trailer goes, the images go on.
  char start[6] = {};
  int last = EOF;
  // The order matters: after the last byte is read the position is at the end of the file, so
  // ftell gives its length.
  const bool read = std::fread(start, 1, sizeof start, file_) == sizeof start &&
                    std::fseek(file_, -1, SEEK_END) == 0 && (last = std::fgetc(file_)) != EOF;
  const long end = read ? std::ftell(file_) : -1;
  if (!read || std::memcmp(start, "GIF89a", 6) != 0 || last != gif::kTrailer || end <= 6) {
    std::fclose(file_);
    file_ = nullptr;
    throw std::runtime_error("the clip " + path + " holds no clip to go on with");
  }
  // The next write starts on the trailer byte: a 1000-byte clip continues at offset 999.
  size_ = end - 1;
}

// Finish has to come before the close, as it writes the pending image and the trailer.
ClipRecorder::~ClipRecorder() {
  Finish();
  if (file_ != nullptr) std::fclose(file_);
}

// Rounds a sample's time to the nearest hundredth of a second, the unit of GIF delays. Samples 1,
// 2 and 3 fall at 3, 7 and 10, so single delays are 3, 4 and 3, and taking differences of rounded
// times keeps the error from adding up.
std::int64_t ClipRecorder::Centiseconds(std::int64_t index) {
  return (index * 100 + kFramesPerSecond / 2) / kFramesPerSecond;
}

// Fills a picture of the clip's full size and 256 colours whatever the frame holds, so WriteImage
// can compare two samples index by index.
void ClipRecorder::Render(const FrameView& frame, Sample& sample) const {
  sample.indices.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
  sample.colours.assign(256, gif::Colour{});
  const int width = frame.width;
  const int height = frame.height;
  if (frame.palette == nullptr || width <= 0 || height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return;  // nothing behind it: black
  }
  for (std::size_t i = 0; i < sample.colours.size(); ++i) {
    const Rgb6& c = (*frame.palette)[i];
    sample.colours[i] = {Expand6To8(c.r), Expand6To8(c.g), Expand6To8(c.b)};
  }
  std::uint8_t* out = sample.indices.data();
  if (settings_.shape == ClipShape::FourByThree) {
    for (int y = 0; y < kHeight; ++y) {
      // The integer division rounds down, so the source row stays below height; whole rows and
      // columns are repeated or skipped, not blended.
      const std::uint8_t* row =
          frame.pixels.data() + static_cast<std::size_t>(y * height / kHeight) * width;
      for (int x = 0; x < kWidth; ++x) *out++ = row[x * width / kWidth];
    }
    return;
  }
  // The largest whole factor that fits, but at least 1. A frame larger than the clip gets a
  // negative left or top and shows its middle part.
  const int scale = std::max(1, std::min(kWidth / width, kHeight / height));
  const int left = (kWidth - width * scale) / 2;
  const int top = (kHeight - height * scale) / 2;
  const std::uint8_t around = DarkestEntry(sample.colours);
  for (int y = 0; y < kHeight; ++y) {
    const int from_y = (y - top) / scale;
    // y >= top is needed as well: division truncates towards zero, so a row just above the picture
    // would also give from_y 0.
    const bool inside_y = y >= top && from_y < height;
    for (int x = 0; x < kWidth; ++x) {
      const int from_x = (x - left) / scale;
      *out++ = inside_y && x >= left && from_x < width
                   ? frame.pixels[static_cast<std::size_t>(from_y) * width + from_x]
                   : around;
    }
  }
}

// Adds the samples that fall while this frame was on screen. False comes with an error text when
// an image could not be written; later calls return true without recording, so the failure is
// reported once.
bool ClipRecorder::Shown(const FrameView& frame, std::int64_t from_us, std::int64_t to_us,
                         std::string& error) {
  if (stopped_ || file_ == nullptr) return true;
  const std::int64_t begin_us = std::max({from_us, settings_.from_us, std::int64_t{0}});
  const std::int64_t end_us = settings_.to_us ? std::min(to_us, *settings_.to_us) : to_us;
  // The samples k / 30 s in [begin_us, end_us).
  std::int64_t index = (begin_us * kFramesPerSecond + kUsPerSecond - 1) / kUsPerSecond;
  // The index was rounded up to the first sample at or after the start: 0.1 s gives 3, one
  // microsecond gives 1. A frame shown between two samples has none and is not rendered.
  if (index * kUsPerSecond >= end_us * kFramesPerSecond) return true;
  Render(frame, scratch_);
  for (; index * kUsPerSecond < end_us * kFramesPerSecond; ++index) {
    // An unchanged picture lengthens the pending image, provided its samples follow on without a
    // gap.
    if (pending_ && index == end_index_ && pending_->indices == scratch_.indices &&
        pending_->colours == scratch_.colours) {
      ++end_index_;
      continue;
    }
    if (pending_ && !WriteImage(end_index_, error)) return false;
    // A copy, because the next rounds of the loop still compare against scratch_.
    pending_ = scratch_;
    start_index_ = index;
    end_index_ = index + 1;
  }
  return true;
}

// Needs a pending sample. Success moves it to shown_, the base for the next difference; failure
// drops it and stops the recording.
bool ClipRecorder::WriteImage(std::int64_t end_index, std::string& error) {
  const Sample& sample = *pending_;
  // The rectangle that changed since the image before; all of it after a palette change.
  int left = 0;
  int top = 0;
  int right = kWidth;
  int bottom = kHeight;
  // A new recorder has no shown_, so its first image covers the whole clip, also when it continues
  // an existing file. With other colours the same index may look different, so comparing indices
  // would not be enough.
  if (shown_ && shown_->colours == sample.colours) {
    // Starts inside out, so that the first differing pixel sets all four edges.
    left = kWidth;
    top = kHeight;
    right = 0;
    bottom = 0;
    for (int y = 0; y < kHeight; ++y) {
      const std::size_t row = static_cast<std::size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) {
        if (sample.indices[row + x] == shown_->indices[row + x]) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
        top = std::min(top, y);
        bottom = std::max(bottom, y + 1);
      }
    }
    if (left >= right) {  // the same picture again: one pixel carries its time
      left = top = 0;
      right = bottom = 1;
    }
  }
  std::vector<std::uint8_t> indices;
  indices.reserve(static_cast<std::size_t>(right - left) * (bottom - top));
  // Starts at 1 because a GIF colour table has at least two entries. The table size is then
  // doubled until it holds the highest index used: 15 needs 16 entries, 16 needs 32.
  std::uint8_t highest = 1;
  for (int y = top; y < bottom; ++y) {
    const auto row = sample.indices.begin() + static_cast<std::ptrdiff_t>(y) * kWidth;
    indices.insert(indices.end(), row + left, row + right);
  }
  for (const std::uint8_t index : indices) highest = std::max(highest, index);
  std::size_t entries = 2;
  while (entries <= highest) entries *= 2;
  std::string chunk;
  gif::AppendImage(chunk, {left, top, right - left, bottom - top, indices,
                           std::span(sample.colours).first(entries),
                           static_cast<int>(Centiseconds(end_index) - Centiseconds(start_index_))});
  const std::size_t bound = settings_.max_bytes;
  // The extra byte is the trailer, so the finished file still keeps within the bound.
  if (static_cast<std::size_t>(size_) + chunk.size() + 1 > bound) {
    stopped_ = true;
    pending_.reset();
    const bool mebibytes = bound % (std::size_t{1} << 20) == 0;
    error = "the clip " + settings_.path + " ends at " + Seconds(start_index_) +
            " s of the game's time: the rest would make it larger than " +
            (mebibytes ? std::to_string(bound >> 20) + " MiB" : std::to_string(bound) + " bytes") +
            " (a shorter stretch fits: --from, --to)";
    return false;
  }
  // Seeking to size_ writes over a trailer from an earlier Finish. If the write fails size_ stays
  // put, so the trailer later goes right after the last complete image.
  if (std::fseek(file_, static_cast<long>(size_), SEEK_SET) != 0 ||
      std::fwrite(chunk.data(), 1, chunk.size(), file_) != chunk.size()) {
    stopped_ = true;
    pending_.reset();
    error = "cannot write the clip " + settings_.path + ": " + std::strerror(errno);
    return false;
  }
  size_ += static_cast<std::int64_t>(chunk.size());
  trailer_ = false;
  // sample refers to the object moved from here, so it must not be read after this line.
  shown_ = std::move(*pending_);
  pending_.reset();
  return true;
}

// May be called repeatedly: with nothing pending and the trailer written it returns early, and
// recording can still go on afterwards.
void ClipRecorder::Finish() {
  if (file_ == nullptr) return;
  if (pending_) {
    std::string error;
    // The destructor calls this too and no error is handed back, so the message goes to stderr.
    if (!WriteImage(end_index_, error)) std::fprintf(stderr, "vandrelmoor: %s\n", error.c_str());
  }
  if (trailer_) return;
  if (std::fseek(file_, static_cast<long>(size_), SEEK_SET) == 0 &&
      std::fputc(gif::kTrailer, file_) != EOF) {
    trailer_ = true;
  }
  std::fflush(file_);
}

}  // namespace vandrelmoor
