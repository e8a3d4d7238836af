// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer as it was before it wrote strings whole: every string unwound through the
// table into a small stack and written to the screen pixel by pixel, each pixel clipped
// on its own. Kept as the oracle the viewer is held to, in every call it makes to the
// console and so in everything a host can see, not just the last screen.
#include "tests/viewer/table_viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "picture/picture_file.h"

namespace vandrelmoor::picture_test {

namespace {

using picture_detail::PictureFile;
using picture_detail::PictureFileName;

constexpr int kScreenWidth = Console::kPictureWidth;
constexpr int kScreenHeight = Console::kPictureHeight;
// GIF codes are at most 12 bits wide, so a string table never holds more than 4096 codes.
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;
// A minimum code size above 11 would make the first code 13 bits wide.
constexpr int kMaxMinimumCodeSize = 11;
// The clock pause reads the clock once a millisecond of the console's time (one count is
// one microsecond), so it lets time pass instead of spinning.
constexpr int kPauseSliceCounts = 1000;
constexpr double kSecondsPerDay = 86400.0;
// The PC clock ticks at 1193182 Hz / 65536.
constexpr double kTickSeconds = 65536.0 / 1193182.0;

enum class ImageEnd : std::uint8_t { Finished, Broken };
enum class BlockEnd : std::uint8_t { Shown, BadBlock, Broken };

// The working state of one ShowPicture call, zeroed at its start.
class Viewer {
 public:
  Viewer(Console& console, PictureFile& file, float picture_delay)
      : console_(console), file_(file), picture_delay_(picture_delay) {}

  // The logical screen descriptor and the blocks that follow it.
  BlockEnd Run();

 private:
  void ReadColourTable(int size_bits);
  void SkipExtension();
  ImageEnd ShowImage();
  ImageEnd Decode();
  bool LoadSubBlock();
  // Takes the next code of the current width; false when the data has run out.
  bool ReadCode(int& code) {
    if (bits_left_ < code_width_ && !GatherBits()) return false;
    code = static_cast<int>(bit_buffer_ & static_cast<std::uint64_t>(code_mask_));
    bit_buffer_ >>= code_width_;
    bits_left_ -= code_width_;
    return true;
  }
  bool GatherBits();
  void OutputFirstAfterClear(int pixel);
  void OutputString(const std::uint8_t* pixels, int count);
  void NextRow();
  void Pause();

  Console& console_;
  PictureFile& file_;
  float picture_delay_;

  std::array<std::int16_t, kMaxCodes> prefix_{};
  std::array<std::uint8_t, kMaxCodes> suffix_{};
  // One decoded string, filled from the back so that it reads forwards; one slot more
  // than the table for the string's first pixel.
  std::array<std::uint8_t, kMaxCodes + 1> output_{};
  std::array<std::uint8_t, 3 * 256> colour_table_{};
  int colour_count_ = 0;
  bool colour_table_in_force_ = false;

  std::int16_t left_ = 0;
  std::int16_t top_ = 0;
  std::int16_t right_edge_ = 0;
  std::int16_t bottom_edge_ = 0;
  bool interlaced_ = false;
  int pass_ = 0;
  int row_step_ = 8;

  int clear_code_ = 0;
  int end_code_ = 0;
  int first_free_code_ = 0;
  int next_free_code_ = 0;
  int initial_code_width_ = 0;
  int code_width_ = 0;
  int initial_code_mask_ = 0;
  int code_mask_ = 0;
  int previous_code_ = 0;
  int first_pixel_ = 0;

  // Bits are taken least significant first; the buffer runs ahead of the codes only
  // within the current sub-block, so the next one is read only when a code needs it.
  std::uint64_t bit_buffer_ = 0;
  int bits_left_ = 0;
  std::array<std::uint8_t, 255> sub_block_{};
  int sub_block_length_ = 0;
  int read_position_ = 0;

  std::int16_t x_ = 0;
  std::int16_t y_ = 0;
  std::int32_t row_offset_ = 0;
  bool first_image_shown_ = false;
  bool pause_armed_ = false;
};

BlockEnd Viewer::Run() {
  file_.ReadWord();  // logical screen width: the viewer always fills 320 x 200
  file_.ReadWord();  // logical screen height
  const std::uint8_t flags = file_.ReadByte();
  file_.ReadByte();  // background colour index
  file_.ReadByte();  // pixel aspect ratio
  colour_count_ = 2 << (flags & 7);
  if (flags & 0x80) ReadColourTable(flags & 7);

  for (;;) {
    if (file_.AtEnd()) return BlockEnd::Shown;
    switch (file_.ReadByte()) {
      case 0x00:
        break;
      case 0x2C: {
        const ImageEnd end = ShowImage();
        console_.PictureChanged();  // a last, partial row too
        if (end == ImageEnd::Broken) return BlockEnd::Broken;
        break;
      }
      case 0x21:
        SkipExtension();
        break;
      case 0x3B:
        return BlockEnd::Shown;
      default:
        return BlockEnd::BadBlock;
    }
  }
}

void Viewer::ReadColourTable(int size_bits) {
  colour_count_ = 2 << size_bits;
  file_.Read(std::span(colour_table_).first(static_cast<std::size_t>(3 * colour_count_)));
  colour_table_in_force_ = true;
}

void Viewer::SkipExtension() {
  file_.ReadByte();  // label
  // The end of the file reads as the zero-length terminator.
  while (const std::uint8_t length = file_.ReadByte()) file_.Skip(length);
}

ImageEnd Viewer::ShowImage() {
  left_ = file_.ReadWord();
  top_ = file_.ReadWord();
  const std::int16_t width = file_.ReadWord();
  const std::int16_t height = file_.ReadWord();
  right_edge_ = static_cast<std::int16_t>(left_ + width);
  bottom_edge_ = static_cast<std::int16_t>(top_ + height);
  const std::uint8_t flags = file_.ReadByte();
  if (flags & 0x80) ReadColourTable(flags & 7);
  interlaced_ = (flags & 0x40) != 0;
  pass_ = 0;
  row_step_ = 8;

  const int minimum_code_size = file_.ReadByte();
  bits_left_ = 0;
  bit_buffer_ = 0;
  sub_block_length_ = 0;
  read_position_ = 0;
  x_ = left_;
  y_ = top_;
  row_offset_ = kScreenWidth * y_;

  if (!first_image_shown_) console_.SetScreenMode(ScreenMode::PictureMode);
  if (colour_table_in_force_) {
    for (int i = 0; i < colour_count_; ++i) {
      const std::uint8_t* rgb = &colour_table_[static_cast<std::size_t>(3 * i)];
      // The DAC takes 6-bit components: the file's 8-bit value divided by 4.
      console_.SetDacColor(i, rgb[0] / 4, rgb[1] / 4, rgb[2] / 4);
    }
  }
  first_image_shown_ = true;

  // Codes of 13 bits or more do not fit the tables: such data counts as broken.
  if (minimum_code_size > kMaxMinimumCodeSize) return ImageEnd::Broken;
  clear_code_ = 1 << minimum_code_size;
  end_code_ = clear_code_ + 1;
  first_free_code_ = next_free_code_ = clear_code_ + 2;
  initial_code_width_ = code_width_ = minimum_code_size + 1;
  initial_code_mask_ = code_mask_ = (1 << code_width_) - 1;
  return Decode();
}

bool Viewer::LoadSubBlock() {
  // A zero-length sub-block (or the end of the file, which reads as one) before the end
  // code ends the image as the end code would.
  const std::uint8_t length = file_.ReadByte();
  if (length == 0) return false;
  file_.Read(std::span(sub_block_).first(length));
  sub_block_length_ = length;
  read_position_ = 0;
  return true;
}

bool Viewer::GatherBits() {
  do {
    if (read_position_ >= sub_block_length_ && !LoadSubBlock()) return false;
    while (bits_left_ <= 56 && read_position_ < sub_block_length_) {
      bit_buffer_ |= static_cast<std::uint64_t>(sub_block_[read_position_++]) << bits_left_;
      bits_left_ += 8;
    }
  } while (bits_left_ < code_width_);
  return true;
}

ImageEnd Viewer::Decode() {
  int code = 0;
  if (!ReadCode(code)) return ImageEnd::Finished;
  while (code != end_code_) {
    if (code == clear_code_) {
      next_free_code_ = first_free_code_;
      code_width_ = initial_code_width_;
      code_mask_ = initial_code_mask_;
      do {
        if (!ReadCode(code)) return ImageEnd::Finished;
      } while (code == clear_code_);
      if (code == end_code_) return ImageEnd::Finished;
      previous_code_ = first_pixel_ = code;
      OutputFirstAfterClear(code);
    } else {
      if (code > next_free_code_) return ImageEnd::Broken;
      int current = code;
      std::size_t start = output_.size();
      if (code == next_free_code_) {
        current = previous_code_;
        output_[--start] = static_cast<std::uint8_t>(first_pixel_);
      }
      while (current >= first_free_code_) {
        // Only a table looped by broken data holds a string longer than the table.
        if (start == 1) return ImageEnd::Broken;
        output_[--start] = suffix_[static_cast<std::size_t>(current)];
        current = prefix_[static_cast<std::size_t>(current)];
      }
      first_pixel_ = current;
      output_[--start] = static_cast<std::uint8_t>(current);
      OutputString(output_.data() + start, static_cast<int>(output_.size() - start));
      if (next_free_code_ < kMaxCodes) {
        prefix_[static_cast<std::size_t>(next_free_code_)] =
            static_cast<std::int16_t>(previous_code_);
        suffix_[static_cast<std::size_t>(next_free_code_)] =
            static_cast<std::uint8_t>(first_pixel_);
        ++next_free_code_;
        if (next_free_code_ > code_mask_ && code_width_ < kMaxCodeWidth) {
          ++code_width_;
          code_mask_ = 2 * code_mask_ + 1;
        }
      }
      previous_code_ = code;
    }
    if (!ReadCode(code)) return ImageEnd::Finished;
  }
  return ImageEnd::Finished;
}

void Viewer::OutputFirstAfterClear(int pixel) {
  if (x_ >= 0 && x_ < kScreenWidth && y_ >= 0 && y_ < kScreenHeight) {
    console_.WritePictureByte(row_offset_ + x_, static_cast<std::uint8_t>(pixel));
  }
  if (x_ == 0 && y_ == 0) {
    if (pause_armed_) {
      Pause();
    } else {
      pause_armed_ = true;
    }
  }
  x_ = static_cast<std::int16_t>(x_ + 1);
  if (x_ == right_edge_) NextRow();
}

void Viewer::OutputString(const std::uint8_t* pixels, int count) {
  // Most strings end short of the right edge, inside the row they start on.
  if (right_edge_ - x_ > count) {
    if (y_ >= 0 && y_ < kScreenHeight) {
      if (x_ >= 0 && x_ + count <= kScreenWidth) {
        const int offset = row_offset_ + x_;
        for (int i = 0; i < count; ++i) console_.WritePictureByte(offset + i, pixels[i]);
      } else {
        const int from = std::max<int>(x_, 0);
        const int to = std::min<int>(x_ + count, kScreenWidth);
        for (int x = from; x < to; ++x) {
          console_.WritePictureByte(row_offset_ + x, pixels[x - x_]);
        }
      }
    }
    x_ = static_cast<std::int16_t>(x_ + count);
    return;
  }
  while (count > 0) {
    // Pixels left before x reaches the right edge; x counts in 16 bits, so an edge at or
    // left of x is reached only after x wraps around.
    int to_edge = (right_edge_ - x_) & 0xFFFF;
    if (to_edge == 0) to_edge = 0x10000;
    const int run = std::min(count, to_edge);
    if (y_ >= 0 && y_ < kScreenHeight) {
      // A string is at most 4097 pixels, so a run that wraps x past 32767 lands far left
      // of the screen: only [x, x + run) can be visible.
      const int from = std::max<int>(x_, 0);
      const int to = std::min<int>(x_ + run, kScreenWidth);
      for (int x = from; x < to; ++x) {
        console_.WritePictureByte(row_offset_ + x, pixels[x - x_]);
      }
    }
    x_ = static_cast<std::int16_t>(x_ + run);
    pixels += run;
    count -= run;
    if (run == to_edge) NextRow();
  }
}

void Viewer::NextRow() {
  console_.PictureChanged();
  x_ = left_;
  if (!interlaced_) {
    y_ = static_cast<std::int16_t>(y_ + 1);
  } else {
    y_ = static_cast<std::int16_t>(y_ + row_step_);
    if (y_ >= bottom_edge_) {
      // GIF interlacing: rows 0, 8, 16 ...; then 4, 12 ...; then 2, 6 ...; then 1, 3 ...
      // The new pass's first row is taken even when it lies below the image.
      switch (pass_) {
        case 0:
          y_ = static_cast<std::int16_t>(top_ + 4);
          row_step_ = 8;
          break;
        case 1:
          y_ = static_cast<std::int16_t>(top_ + 2);
          row_step_ = 4;
          break;
        case 2:
          y_ = static_cast<std::int16_t>(top_ + 1);
          row_step_ = 2;
          break;
        default:
          break;  // after the fourth pass the rows go on with step 2
      }
      if (pass_ < 4) ++pass_;
    }
  }
  row_offset_ = kScreenWidth * y_;
}

void Viewer::Pause() {
  console_.PictureChanged();  // the image so far is shown during the pause
  // A delay that is not a number would never be passed; one over a day is cut to a day.
  const float delay = std::isnan(picture_delay_)
                          ? 0.0F
                          : std::min(picture_delay_, static_cast<float>(kSecondsPerDay));
  const float t0 = console_.ClockSeconds();
  const float target = t0 + delay;
  float last = t0;
  // The clock restarts from 0 at midnight; from then on the readings are taken as if the
  // day went on, the step across midnight counted as the one tick it lasted.
  double carried = 0.0;
  for (;;) {
    const float now = console_.ClockSeconds();
    if (now < last) carried += static_cast<double>(last) - now + kTickSeconds;
    last = now;
    if (carried == 0.0 ? now > target
                       : static_cast<double>(now) + carried > static_cast<double>(target)) {
      return;
    }
    console_.DelayCount(kPauseSliceCounts);
  }
}

bool AnyProbeWordSet(PictureFile& file) {
  // The 15 overlapping words at byte positions 1 to 15 cover the first 16 bytes.
  std::array<std::uint8_t, 16> head{};
  file.Peek(head);
  int words_set = 0;
  for (std::size_t i = 0; i + 1 < head.size(); ++i) {
    if ((head[i] | (head[i + 1] << 8)) != 0) ++words_set;
  }
  return words_set > 0;
}

}  // namespace

void ShowPictureByTable(Console& console, std::string_view file_name, float PictureDelay) {
  PictureFile file(console, PictureFileName(file_name));
  if (!AnyProbeWordSet(file)) {
    console.PrintText("File Not Found", true);
    console.NotePicture(file_name, PictureResult::Missing);
    return;
  }
  std::array<std::uint8_t, 6> header{};
  file.Read(header);
  if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F') {
    console.PrintText("Not a GIF file.", true);
    console.NotePicture(file_name, PictureResult::NotGif);
    return;
  }
  // About 16 KiB of tables: kept off the stack, once per call.
  auto viewer = std::make_unique<Viewer>(console, file, PictureDelay);
  switch (viewer->Run()) {
    case BlockEnd::Shown:
      console.NotePicture(file_name, PictureResult::Shown);
      return;
    case BlockEnd::BadBlock:
      console.PrintText("Unknown GIF extension type.", true);
      console.NotePicture(file_name, PictureResult::BadBlock);
      return;
    case BlockEnd::Broken:
      console.NotePicture(file_name, PictureResult::Broken);
      return;
  }
}

}  // namespace vandrelmoor::picture_test
