// SPDX-License-Identifier: GPL-2.0-or-later
#include "picture/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "console/console.h"
#include "picture/picture_file.h"

namespace vandrelmoor {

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

// The decoded pixels of an image are written in the order they come into a linear
// buffer, the window, and copied from there to their rows on the screen. Each string is
// written whole instead of being unwound through the table pixel by pixel: a string of up
// to 4 pixels from the copy its entry keeps of it, a longer one from the place in the
// window where it last appeared. (Most strings of a high-entropy picture are short and
// were written a moment ago: reading them back from the window would wait for those
// stores to land.)
constexpr int kHeadBytes = 4;
// When the window is full, the parts of it that the table's strings still lie in are
// moved to its start, in blocks, and the rest is dropped (a string of a dropped part is
// unwound through the table the next time it is met, and so comes back into the window).
// A smooth picture's table lives for a few hundred thousand pixels, all of which its
// strings may point back to: the window holds that, and still sits in the second-level
// cache of most machines. A whole 320 x 200 image fits, so the game's pictures never move
// the window.
constexpr int kWindowBytes = 3 << 17;
constexpr int kBlockBits = 8;
constexpr int kBlockBytes = 1 << kBlockBits;
// The most that moving the window keeps, so that at least a quarter of it is free again;
// when the table's strings need more, those that lie furthest back are dropped.
constexpr int kKeptBytes = kWindowBytes / 4 * 3;
// Strings are copied in 16-byte pieces, the last one reaching past the string's end.
constexpr int kPiece = 16;
// The longest string the table unwinds: the table plus the repeated first pixel.
constexpr int kMaxString = kMaxCodes + 1;
constexpr int kOutBytes = kWindowBytes + kMaxString + 2 * kPiece;
constexpr int kOutBlocks = kOutBytes / kBlockBytes + 1;
// The image data gathered from the sub-blocks read so far; codes are taken from it by
// 64-bit loads, which may reach 8 bytes past the data.
constexpr int kDataBytes = 4096;
constexpr int kDataSlack = 8;

// A table entry's string, 0 when it is not settled: otherwise its length in the low bits
// and its start in the window above them (for strings longer than 4 pixels). A settled
// string is made only from entries defined since the last clear code, so that it never
// changes until the next one. An entry reached through an old entry (an odd first code
// after a clear, or the previous image's last code) is unwound through the table every
// time, as that old entry may be redefined. A settled string whose part of the window was
// dropped has length 0 (kDropped) and is unwound until it is copied again.
constexpr std::uint32_t kLengthBits = 13;
constexpr std::uint32_t kLengthMask = (1U << kLengthBits) - 1;
constexpr std::uint32_t kStartBits = 32 - kLengthBits;
constexpr std::uint32_t kDropped = 1U << kLengthBits;
static_assert(kMaxString <= static_cast<int>(kLengthMask));
static_assert(kOutBytes <= (1 << kStartBits));

constexpr std::uint32_t Place(int start, int length) {
  return (static_cast<std::uint32_t>(start) << kLengthBits) | static_cast<std::uint32_t>(length);
}
constexpr int StartOf(std::uint32_t place) {
  return static_cast<int>(place >> kLengthBits);
}
constexpr int LengthOf(std::uint32_t place) {
  return static_cast<int>(place & kLengthMask);
}

// What the fast path reads of a string table entry, in 8 bytes: the table is read at
// random, and at 32 KiB it stays in the first-level cache of most machines.
struct Entry {
  std::uint32_t place = 0;
  // The first 4 pixels of a settled string, the first one lowest, zeros past its end.
  std::uint32_t head = 0;
};
static_assert(sizeof(Entry) == 8);

// Copies `count` bytes from `from` to `to` in pieces, writing up to kPiece - 1 bytes past
// the end. `from` lies before `to`: a piece may read bytes this copy has just written, but
// only into places past the `count` bytes, which the next strings overwrite.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, int count) {
  int i = 0;
  do {
    std::array<std::uint8_t, kPiece> piece;
    std::memcpy(piece.data(), from + i, kPiece);
    std::memcpy(to + i, piece.data(), kPiece);
    i += kPiece;
  } while (i < count);
}

// The working state of one ShowPicture call.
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
  ImageEnd DecodeCodes();
  bool RunCodes(int& next_code);
  bool StringByTable(int code);
  void FirstAfterClear(int code);
  bool LoadSubBlock();
  bool ReadCode(int& code);
  void ClearTable();
  void NewEntry(std::uint8_t first);
  void Rows();
  void FlushTo(int end);
  void Slide();
  void NextRow();
  void Pause();

  Console& console_;
  PictureFile& file_;
  float picture_delay_;

  std::array<Entry, kMaxCodes> table_{};
  // Each entry's prefix and suffix, written as entries are made and read only to unwind.
  std::array<std::int16_t, kMaxCodes> prefix_{};
  std::array<std::uint8_t, kMaxCodes> suffix_{};
  // One string unwound through the table, filled from the back so that it reads forwards;
  // one slot more than the table for the string's first pixel.
  std::array<std::uint8_t, kMaxString> output_{};
  std::array<std::uint8_t, 3 * 256> colour_table_{};
  int colour_count_ = 0;
  bool colour_table_in_force_ = false;

  std::int16_t left_ = 0;
  std::int16_t top_ = 0;
  std::int16_t bottom_edge_ = 0;
  bool interlaced_ = false;
  int pass_ = 0;
  int row_step_ = 8;
  std::int16_t y_ = 0;
  // Pixels in a row: x counts in 16 bits, so a width of 0 makes rows of 65536 pixels.
  int row_length_ = 0;

  int clear_code_ = 0;
  int end_code_ = 0;
  int first_free_code_ = 0;
  int next_free_code_ = 0;
  int initial_code_width_ = 0;
  int code_width_ = 0;
  int initial_code_mask_ = 0;
  int code_mask_ = 0;
  // The previous code and the first pixel of its string, kept from image to image.
  int previous_code_ = 0;
  int first_pixel_ = 0;
  // Where the previous code's string lies in the window; length 0 when it is not settled.
  int previous_start_ = 0;
  int previous_length_ = 0;
  std::uint32_t previous_head_ = 0;

  // Bits are taken least significant first from the data gathered so far. A sub-block is
  // read only when a code needs its bits, as the file's blocks are read one after another.
  std::uint32_t bit_position_ = 0;
  std::uint32_t bit_limit_ = 0;
  int data_end_ = 0;

  // Window positions: the next pixel, the pixels of the current row already on the
  // screen, the end of the current row (it may lie past the window), and where the fast
  // loop must stop to see to the rows and the window's room.
  int at_ = 0;
  int shown_ = 0;
  std::int64_t row_end_ = 0;
  int stop_at_ = 0;

  bool first_image_shown_ = false;
  bool pause_armed_ = false;

  // Not zeroed: a byte not written yet is read only by a piece reaching past a string
  // (into places written again before they are shown or copied) or by a 64-bit load
  // reaching past the data (into bits no code takes).
  std::array<std::uint8_t, kOutBytes> out_bytes_;
  std::array<std::uint8_t, kDataBytes + kDataSlack> data_;
  // Moving the window: for each block, first the strings that begin and end there, then
  // where it goes (-1: dropped).
  std::array<std::int32_t, kOutBlocks + 1> blocks_;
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
  bottom_edge_ = static_cast<std::int16_t>(top_ + height);
  row_length_ =
      static_cast<std::uint16_t>(width) == 0 ? 0x10000 : static_cast<std::uint16_t>(width);
  const std::uint8_t flags = file_.ReadByte();
  if (flags & 0x80) ReadColourTable(flags & 7);
  interlaced_ = (flags & 0x40) != 0;
  pass_ = 0;
  row_step_ = 8;

  const int minimum_code_size = file_.ReadByte();
  bit_position_ = 0;
  bit_limit_ = 0;
  data_end_ = 0;
  y_ = top_;
  at_ = shown_ = 0;
  row_end_ = row_length_;
  stop_at_ = static_cast<int>(std::min<std::int64_t>(row_end_, kWindowBytes));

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
  // The roots are their own pixels; the clear and end codes have no string. The entries
  // above are defined before they are used. The previous code, left by the last image,
  // names a string that is not in this window.
  for (int code = 0; code < clear_code_; ++code) {
    table_[static_cast<std::size_t>(code)].place = Place(0, 1);
    table_[static_cast<std::size_t>(code)].head = static_cast<std::uint8_t>(code);
  }
  table_[static_cast<std::size_t>(clear_code_)].place = 0;
  table_[static_cast<std::size_t>(end_code_)].place = 0;
  previous_length_ = 0;
  return Decode();
}

ImageEnd Viewer::Decode() {
  const ImageEnd end = DecodeCodes();
  FlushTo(at_);
  return end;
}

bool Viewer::LoadSubBlock() {
  // Everything decoded is on the screen before the file is read, as the host may look at
  // it while the viewer waits for the file.
  FlushTo(at_);
  // A zero-length sub-block (or the end of the file, which reads as one) before the end
  // code ends the image as the end code would.
  const std::uint8_t length = file_.ReadByte();
  if (length == 0) return false;
  if (data_end_ + length > kDataBytes) {
    // Only the bytes of the bits not taken yet are kept.
    const int from = static_cast<int>(bit_position_ >> 3);
    std::memmove(data_.data(), data_.data() + from, static_cast<std::size_t>(data_end_ - from));
    data_end_ -= from;
    bit_position_ -= static_cast<std::uint32_t>(from) * 8;
  }
  file_.Read(std::span(data_).subspan(static_cast<std::size_t>(data_end_), length));
  data_end_ += length;
  bit_limit_ = static_cast<std::uint32_t>(data_end_) * 8;
  return true;
}

// Takes the next code of the current width; false when the data has run out.
bool Viewer::ReadCode(int& code) {
  while (bit_limit_ - bit_position_ < static_cast<std::uint32_t>(code_width_)) {
    if (!LoadSubBlock()) return false;
  }
  std::uint64_t bits = 0;
  std::memcpy(&bits, data_.data() + (bit_position_ >> 3), sizeof bits);
  code = static_cast<int>((bits >> (bit_position_ & 7)) & static_cast<std::uint64_t>(code_mask_));
  bit_position_ += static_cast<std::uint32_t>(code_width_);
  return true;
}

void Viewer::ClearTable() {
  next_free_code_ = first_free_code_;
  code_width_ = initial_code_width_;
  code_mask_ = initial_code_mask_;
}

ImageEnd Viewer::DecodeCodes() {
  int code = 0;
  if (!ReadCode(code)) return ImageEnd::Finished;
  for (;;) {
    if (code == end_code_) return ImageEnd::Finished;
    if (code == clear_code_) {
      ClearTable();
      do {
        if (!ReadCode(code)) return ImageEnd::Finished;
      } while (code == clear_code_);
      if (code == end_code_) return ImageEnd::Finished;
      FirstAfterClear(code);
    } else if (!StringByTable(code)) {
      return ImageEnd::Broken;
    }
    // The fast path starts from a settled string.
    const bool more = previous_length_ != 0 ? RunCodes(code) : ReadCode(code);
    if (!more) return ImageEnd::Finished;
  }
}

// The fast path, from a settled previous string: codes whose string is settled and in the
// window or kept in its entry, and the next free code. Returns with `next_code` holding
// the first code it leaves to DecodeCodes; false when the data has run out. Kept out of
// line: inlined into the rest of the viewer, the loop's state no longer fits the
// registers.
[[gnu::noinline]] bool Viewer::RunCodes(int& next_code) {
  // The state is kept in locals: the pixel stores could otherwise alias the members. The
  // arrays are reached through `this`, which keeps registers free. The previous string
  // lies just before `at`.
  std::uint8_t* const out = out_bytes_.data();
  int at = at_;
  int stop_at = stop_at_;
  // A 64-bit buffer of the data's next bits, refilled by whole bytes: `bits` of them are
  // taken, the ones above are the bytes after them (or, past the data, never taken).
  std::uint32_t next_byte = bit_position_ >> 3;
  std::uint64_t buffer = 0;
  int bits = 0;
  const auto refill = [&] {
    std::uint64_t word = 0;
    std::memcpy(&word, &data_[next_byte], sizeof word);
    buffer |= word << bits;
    const int room = (63 - bits) >> 3;
    const int take = std::min(room, data_end_ - static_cast<int>(next_byte));
    next_byte += static_cast<std::uint32_t>(take);
    bits += 8 * take;
  };
  refill();
  {
    const int skip = static_cast<int>(bit_position_ & 7);
    buffer >>= skip;
    bits -= skip;
  }
  int width = code_width_;
  int mask = code_mask_;
  int next_free = next_free_code_;
  int previous = previous_code_;
  int previous_length = previous_length_;
  std::uint32_t previous_head = previous_head_;
  const auto save = [&] {
    at_ = at;
    bit_position_ = next_byte * 8 - static_cast<std::uint32_t>(bits);
    code_width_ = width;
    code_mask_ = mask;
    next_free_code_ = next_free;
    previous_code_ = previous;
    previous_start_ = at - previous_length;
    previous_length_ = previous_length;
    previous_head_ = previous_head;
    first_pixel_ = static_cast<std::uint8_t>(previous_head);
  };
  int code = 0;
  for (;;) {
    if (bits < width) {
      refill();
      if (bits < width) {
        save();
        return ReadCode(next_code);
      }
    }
    code = static_cast<int>(buffer & static_cast<std::uint64_t>(mask));
    buffer >>= width;
    bits -= width;
    std::uint8_t* const to = out + at;
    int length = 0;
    std::uint32_t string_head = 0;
    if (code < next_free) {
      Entry& entry = table_[static_cast<std::size_t>(code)];
      const std::uint32_t where = entry.place;
      length = static_cast<int>(where & kLengthMask);
      string_head = entry.head;
      if (static_cast<unsigned>(length - 1) < kHeadBytes) {
        std::memcpy(to, &string_head, kHeadBytes);
      } else if (length == 0) {
        break;  // the clear or end code, or a string to unwind
      } else {
        CopyString(to, out + StartOf(where), length);
        entry.place = Place(at, length);  // its latest copy stays in the window longest
      }
      if (next_free < kMaxCodes) {
        // The previous string and this one's first pixel.
        const auto first = static_cast<std::uint8_t>(string_head);
        prefix_[static_cast<std::size_t>(next_free)] = static_cast<std::int16_t>(previous);
        suffix_[static_cast<std::size_t>(next_free)] = first;
        Entry& made = table_[static_cast<std::size_t>(next_free)];
        made.place = Place(at - previous_length, previous_length + 1);
        made.head = previous_length < kHeadBytes
                        ? previous_head | std::uint32_t{first} << (8 * previous_length)
                        : previous_head;
        ++next_free;
        if (next_free > mask && width < kMaxCodeWidth) {
          ++width;
          mask = 2 * mask + 1;
        }
      }
    } else if (code == next_free) {
      // The previous string and its own first pixel; the table cannot be full here.
      length = previous_length + 1;
      const auto first = static_cast<std::uint8_t>(previous_head);
      if (previous_length < kHeadBytes) {
        string_head = previous_head | std::uint32_t{first} << (8 * previous_length);
        std::memcpy(to, &string_head, kHeadBytes);
      } else {
        string_head = previous_head;
        CopyString(to, to - previous_length, previous_length);
        to[previous_length] = first;
      }
      prefix_[static_cast<std::size_t>(next_free)] = static_cast<std::int16_t>(previous);
      suffix_[static_cast<std::size_t>(next_free)] = first;
      Entry& made = table_[static_cast<std::size_t>(next_free)];
      made.place = Place(at, length);
      made.head = string_head;
      ++next_free;
      if (next_free > mask && width < kMaxCodeWidth) {
        ++width;
        mask = 2 * mask + 1;
      }
    } else {
      break;  // broken data
    }
    previous = code;
    previous_length = length;
    previous_head = string_head;
    at += length;
    if (at >= stop_at) {
      save();
      Rows();
      at = at_;
      stop_at = stop_at_;
    }
  }
  save();
  next_code = code;  // left to DecodeCodes
  return true;
}

// A string unwound through the table pixel by pixel, as the fast path does not copy it.
bool Viewer::StringByTable(int code) {
  if (code > next_free_code_) return false;
  const bool repeats_previous = code == next_free_code_;
  int current = code;
  std::size_t start = output_.size();
  if (repeats_previous) {
    current = previous_code_;
    output_[--start] = static_cast<std::uint8_t>(first_pixel_);
  }
  while (current >= first_free_code_) {
    // Only a table looped by broken data holds a string longer than the table.
    if (start == 1) return false;
    output_[--start] = suffix_[static_cast<std::size_t>(current)];
    current = prefix_[static_cast<std::size_t>(current)];
  }
  first_pixel_ = current;
  output_[--start] = static_cast<std::uint8_t>(current);
  const int length = static_cast<int>(output_.size() - start);
  std::memcpy(out_bytes_.data() + at_, output_.data() + start, static_cast<std::size_t>(length));
  std::uint32_t string_head = 0;
  for (int i = std::min(length, kHeadBytes) - 1; i >= 0; --i) {
    string_head = string_head << 8 | output_[start + static_cast<std::size_t>(i)];
  }
  // A string is settled when it is made of settled strings: from now on it is written
  // whole, from its entry or from here.
  const bool settled =
      repeats_previous ? previous_length_ != 0 : table_[static_cast<std::size_t>(code)].place != 0;
  NewEntry(static_cast<std::uint8_t>(first_pixel_));
  if (settled) {
    table_[static_cast<std::size_t>(code)].place = Place(at_, length);
    table_[static_cast<std::size_t>(code)].head = string_head;
  }
  previous_code_ = code;
  previous_start_ = at_;
  previous_length_ = settled ? length : 0;
  previous_head_ = string_head;
  at_ += length;
  if (at_ >= stop_at_) Rows();
  return true;
}

// The entry for the previous string and `first`, the pixel that follows it.
void Viewer::NewEntry(std::uint8_t first) {
  if (next_free_code_ >= kMaxCodes) return;
  prefix_[static_cast<std::size_t>(next_free_code_)] = static_cast<std::int16_t>(previous_code_);
  suffix_[static_cast<std::size_t>(next_free_code_)] = first;
  Entry& made = table_[static_cast<std::size_t>(next_free_code_)];
  made.place = previous_length_ == 0 ? 0 : Place(previous_start_, previous_length_ + 1);
  made.head = previous_length_ < kHeadBytes
                  ? previous_head_ | std::uint32_t{first} << (8 * previous_length_)
                  : previous_head_;
  ++next_free_code_;
  if (next_free_code_ > code_mask_ && code_width_ < kMaxCodeWidth) {
    ++code_width_;
    code_mask_ = 2 * code_mask_ + 1;
  }
}

void Viewer::FirstAfterClear(int code) {
  out_bytes_[static_cast<std::size_t>(at_)] = static_cast<std::uint8_t>(code);
  // The pixel is on the screen before a pause it begins.
  FlushTo(at_ + 1);
  const auto x = static_cast<std::int16_t>(left_ + row_length_ - (row_end_ - at_));
  if (x == 0 && y_ == 0) {
    if (pause_armed_) {
      Pause();
    } else {
      pause_armed_ = true;
    }
  }
  previous_code_ = first_pixel_ = code;
  previous_start_ = at_;
  // A first code that names an entry is drawn as one pixel, but as a prefix it stands for
  // that entry's old string.
  previous_length_ = code < clear_code_ ? 1 : 0;
  previous_head_ = static_cast<std::uint8_t>(code);
  at_ += 1;
  if (at_ >= stop_at_) Rows();
}

// The rows the pixels have reached are finished on the screen one after another, each
// shown when it is; the window makes room when it needs to.
void Viewer::Rows() {
  while (at_ >= row_end_) {
    FlushTo(static_cast<int>(row_end_));
    NextRow();
    row_end_ += row_length_;
  }
  if (at_ >= kWindowBytes) Slide();
  stop_at_ = static_cast<int>(std::min<std::int64_t>(row_end_, kWindowBytes));
}

// Puts the pixels of the current row up to window position `end` on the screen.
void Viewer::FlushTo(int end) {
  if (end <= shown_) return;
  if (y_ >= 0 && y_ < kScreenHeight) {
    const std::int64_t row_start = row_end_ - row_length_;
    const auto from = static_cast<int>(shown_ - row_start);
    const auto to = static_cast<int>(end - row_start);
    // Pixel k of the row lands at x = left + k in 16 bits: x = 0 is pixel `origin`, and
    // x = 0 to 319 are pixels origin to origin + 319 taken modulo 65536.
    const int origin = static_cast<std::uint16_t>(-left_);
    const int offset = kScreenWidth * y_;
    for (const int base : {origin, origin - 0x10000}) {
      const int first = std::max(from, base);
      const int last = std::min(to, base + kScreenWidth);
      if (first >= last) continue;
      console_.WritePictureBytes(offset + first - base,
                                 std::span(out_bytes_)
                                     .subspan(static_cast<std::size_t>(row_start + first),
                                              static_cast<std::size_t>(last - first)));
    }
  }
  shown_ = end;
}

// Moves the parts of the window that hold strings still to be copied to its start, in
// their order: the previous string (which ends at the next pixel's place), and the strings
// of the table's entries. Blocks keep their bytes, so a string spread over several stays
// whole. The rows need nothing of the window once it is on the screen.
void Viewer::Slide() {
  FlushTo(at_);
  const int last_block = at_ >> kBlockBits;
  const auto blocks = std::span(blocks_).first(static_cast<std::size_t>(last_block) + 2);
  // Strings from `from` on are kept: all of them, or, when they need more than
  // kKeptBytes, those in the last kKeptBytes of the blocks they fill.
  int from = 0;
  for (bool limited = false;; limited = true) {
    std::fill(blocks.begin(), blocks.end(), 0);
    const auto keep = [&blocks](int start, int end) {
      ++blocks[static_cast<std::size_t>(start >> kBlockBits)];
      --blocks[static_cast<std::size_t>(((end - 1) >> kBlockBits) + 1)];
    };
    keep(at_ - previous_length_, at_ + 1);
    for (int code = first_free_code_; code < next_free_code_; ++code) {
      const std::uint32_t where = table_[static_cast<std::size_t>(code)].place;
      const int start = StartOf(where);
      if (LengthOf(where) > kHeadBytes && start >= from) keep(start, start + LengthOf(where));
    }
    int kept = 0;
    int strings = 0;
    for (int b = 0; b <= last_block; ++b) {
      strings += blocks[static_cast<std::size_t>(b)];
      blocks[static_cast<std::size_t>(b)] = strings > 0 ? kept++ : -1;
    }
    if (limited || kept * kBlockBytes <= kKeptBytes) break;
    int b = last_block + 1;
    for (int room = kKeptBytes; b > 0; --b) {
      if (blocks[static_cast<std::size_t>(b - 1)] >= 0 && (room -= kBlockBytes) < 0) break;
    }
    from = b << kBlockBits;
  }
  std::uint8_t* const out = out_bytes_.data();
  for (int b = 0; b <= last_block;) {
    const int to = blocks[static_cast<std::size_t>(b)];
    if (to < 0) {
      ++b;
      continue;
    }
    // A run of kept blocks in one move.
    int end = b + 1;
    while (end <= last_block && blocks[static_cast<std::size_t>(end)] >= 0) ++end;
    if (to != b) {
      std::memmove(out + (to << kBlockBits), out + (b << kBlockBits),
                   static_cast<std::size_t>(end - b) << kBlockBits);
    }
    b = end;
  }
  const auto moved = [&blocks](int at) {
    return (blocks[static_cast<std::size_t>(at >> kBlockBits)] << kBlockBits) |
           (at & (kBlockBytes - 1));
  };
  for (int code = first_free_code_; code < next_free_code_; ++code) {
    std::uint32_t& where = table_[static_cast<std::size_t>(code)].place;
    const int length = LengthOf(where);
    if (length <= kHeadBytes) continue;  // kept whole in its entry, or not at all
    where = StartOf(where) >= from ? Place(moved(StartOf(where)), length) : kDropped;
  }
  // The entries from the next free code on are left as they are: each is made again
  // before it is read.
  const int shift = at_ - moved(at_);
  at_ -= shift;
  shown_ -= shift;
  row_end_ -= shift;
  previous_start_ -= shift;
}

void Viewer::NextRow() {
  console_.PictureChanged();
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

void ShowPicture(Console& console, std::string_view file_name, float PictureDelay) {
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
  // About 470 KiB of tables and buffers: kept off the stack, once per call.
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

}  // namespace vandrelmoor
