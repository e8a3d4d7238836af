// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/make_recording/recording.h"

#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace vandrelmoor {
namespace {

// Turns a sequence of RGB frames into an indexed GIF in two passes over the same source. The first
// pass checks sizes and gathers the colours into one sorted table; the second groups equal frames
// into runs and writes each run once its length is known. The file wrapper keeps the first
// failure, and the writing steps test it before going on. Both passes must see identical frames,
// because the second looks up colours and compares buffers without checking again.
constexpr int kFramesPerSecond = 30;

// When frame `index` starts, in the GIF's hundredths of a second; rounding each start
// rather than each delay keeps a long recording from drifting.
int StartCs(std::size_t index) {
  // Adding half the divisor rounds to nearest: frames 0, 1, 2 and 3 start at 0, 3, 7 and 10, so
  // single-frame delays run 3, 4, 3.
  return static_cast<int>((index * 100 * 2 + kFramesPerSecond) / (kFramesPerSecond * 2));
}

// Packs a pixel with red in the highest byte, so the keys of the colour map sort by red, then
// green, then blue.
std::uint32_t Colour(const RgbFrame& frame, std::size_t pixel) {
  const std::uint8_t* p = &frame.rgb[pixel * 3];
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The smallest rectangle holding every pixel where the frames differ (empty: none).
Rect Changed(const RgbFrame& before, const RgbFrame& after) {
  // The bounds start inside out, so the first differing pixel sets all four, and right stays at -1
  // when nothing differs. Both frames must have the same size.
  int left = after.width, top = after.height, right = -1, bottom = -1;
  for (int y = 0; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      const auto pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(after.width) +
                         static_cast<std::size_t>(x);
      if (std::memcmp(&before.rgb[pixel * 3], &after.rgb[pixel * 3], 3) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Owns the GIF handle, so an early return still closes the file through the destructor.
class GifFile {
 public:
  explicit GifFile(const std::string& path) {
    int error = 0;
    // The false lets an existing file at this path be overwritten.
    gif_ = EGifOpenFileName(path.c_str(), false, &error);
    if (gif_ == nullptr)
      reason_ = std::string("cannot write ") + path + ": " + GifErrorString(error);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;
  ~GifFile() {
    if (gif_ != nullptr) Close();
  }
  GifFileType* get() const { return gif_; }
  const std::string& Reason() const { return reason_; }
  // Records the first failure; later calls are skipped by Ok().
  bool Check(int result) {
    if (result != GIF_OK && reason_.empty()) reason_ = GifErrorString(gif_->Error);
    return result == GIF_OK;
  }
  bool Ok() const { return gif_ != nullptr && reason_.empty(); }
  std::string Close() {
    int error = 0;
    // Closing can fail too, but an earlier reason is kept because it lies nearer the cause.
    if (EGifCloseFile(gif_, &error) != GIF_OK && reason_.empty()) reason_ = GifErrorString(error);
    gif_ = nullptr;
    return reason_;
  }

 private:
  GifFileType* gif_ = nullptr;
  std::string reason_;
};

}  // namespace

bool ReadRgbPng(const std::string& path, RgbFrame& frame, std::string& error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = path + ": " + image.message;
    return false;
  }
  // The format must be set before the size is computed, since PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGB;
  frame.width = static_cast<int>(image.width);
  frame.height = static_cast<int>(image.height);
  // The zero fill matters for images with alpha: with no background given, libpng blends them onto
  // what the buffer holds, here black.
  frame.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, frame.rgb.data(), 0, nullptr) == 0) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

std::string WriteRecording(const std::string& path, std::size_t count, const FrameSource& source) {
  if (count == 0) return "no frames";
  RgbFrame frame;
  std::string error;
  int width = 0;
  int height = 0;
  std::map<std::uint32_t, int> index_of;
  for (std::size_t i = 0; i < count; ++i) {
    if (!source(i, frame, error)) return error;
    if (i == 0) {
      width = frame.width;
      height = frame.height;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (frame.width != width || frame.height != height || frame.rgb.size() != pixels * 3) {
      return "frame " + std::to_string(i) + " is not " + std::to_string(width) + " x " +
             std::to_string(height) + " like the first";
    }
    // Emplace ignores colours already present; the 0 is a placeholder until the whole set is known
    // and numbered.
    for (std::size_t p = 0; p < pixels; ++p) index_of.emplace(Colour(frame, p), 0);
    if (index_of.size() > 256) return "more than 256 colours in the frames";
  }
  // GIF colour tables have a power of two entries: 5 colours get a table of 8, the spare entries
  // black, and a single colour gets 2.
  int table_size = 2;
  while (table_size < static_cast<int>(index_of.size())) table_size *= 2;
  std::vector<GifColorType> table(static_cast<std::size_t>(table_size), GifColorType{0, 0, 0});
  int next = 0;
  for (auto& [colour, index] : index_of) {
    index = next;
    table[static_cast<std::size_t>(next)] = {static_cast<GifByteType>(colour >> 16),
                                             static_cast<GifByteType>(colour >> 8),
                                             static_cast<GifByteType>(colour)};
    ++next;
  }

  // Opened only after the first pass, so unreadable or mismatched frames leave an existing file
  // untouched.
  GifFile gif(path);
  if (!gif.Ok()) return gif.Reason();
  ColorMapObject* map = GifMakeMapObject(table_size, table.data());
  // Extensions need GIF89, and the version has to be chosen before the screen descriptor writes
  // the header.
  EGifSetGifVersion(gif.get(), true);
  gif.Check(EGifPutScreenDesc(gif.get(), width, height, 8, 0, map));
  // The library made its own copy of the map, so this one can go at once.
  GifFreeMapObject(map);
  // Loop for ever.
  static constexpr std::array<GifByteType, 3> kLoop = {1, 0, 0};
  if (gif.Ok()) gif.Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
  if (gif.Ok()) gif.Check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"));
  if (gif.Ok()) gif.Check(EGifPutExtensionBlock(gif.get(), 3, kLoop.data()));
  if (gif.Ok()) gif.Check(EGifPutExtensionTrailer(gif.get()));

  // A run of equal frames is one image; it is written once the run's end is known.
  RgbFrame run;    // the run's frame
  RgbFrame shown;  // what the viewer's canvas holds before the run's image
  bool first = true;
  std::size_t run_start = 0;
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  auto put_run = [&](std::size_t run_end) {
    // The first image must cover the whole canvas; shown is still empty then, so Changed could not
    // compare against it.
    Rect rect = first ? Rect{0, 0, width, height} : Changed(shown, run);
    // A run equal to the canvas still needs its time: one pixel, unchanged.
    if (rect.width == 0) rect = {0, 0, 1, 1};
    GraphicsControlBlock control{};
    // Leaving each image in place lets the next one patch only its own rectangle.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // For a run of frames 0 to 2, run_end is 3 and the delay is 10 - 0 = 10 hundredths.
    control.DelayTime = StartCs(run_end) - StartCs(run_start);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    gif.Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension.data()));
    if (gif.Ok()) {
      gif.Check(EGifPutImageDesc(gif.get(), rect.left, rect.top, rect.width, rect.height, false,
                                 nullptr));
    }
    for (int y = rect.top; y < rect.top + rect.height && gif.Ok(); ++y) {
      for (int x = 0; x < rect.width; ++x) {
        // Here y is a canvas row while x counts from the rectangle's left edge, so only x needs
        // the offset.
        const auto pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(rect.left + x);
        // A colour not met in the first pass would make at() throw.
        line[static_cast<std::size_t>(x)] =
            static_cast<GifPixelType>(index_of.at(Colour(run, pixel)));
      }
      gif.Check(EGifPutLine(gif.get(), line.data(), rect.width));
    }
    first = false;
    // The canvas now matches the run just written; run is left with an outdated buffer that the
    // caller must replace.
    std::swap(shown, run);
    run_start = run_end;
  };
  for (std::size_t i = 0; i < count && gif.Ok(); ++i) {
    if (!source(i, frame, error)) {
      gif.Close();
      return error;
    }
    if (i == 0) {
      // The first frame only opens a run, as there is nothing yet to compare it with.
      std::swap(run, frame);
      continue;
    }
    if (frame.rgb == run.rgb) continue;
    // Frame i differs, so the run ends just before it and the next one starts at i.
    put_run(i);
    std::swap(run, frame);
  }
  // The last run has no differing frame to end it, so count does: 30 frames add up to exactly 100
  // hundredths.
  if (gif.Ok()) put_run(count);
  return gif.Close();
}

}  // namespace vandrelmoor
