// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/clip/gif_encoder.h"

#include <vector>

namespace vandrelmoor::gif {
namespace {

void Word(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Codes go out least significant bit first, in sub-blocks of at most 255 bytes.
class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}

  void Put(int code, int bits) {
    accumulator_ |= static_cast<std::uint32_t>(code) << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      Byte(static_cast<std::uint8_t>(accumulator_ & 0xFF));
      accumulator_ >>= 8;
      filled_ -= 8;
    }
  }

  void Finish() {
    if (filled_ > 0) Byte(static_cast<std::uint8_t>(accumulator_ & 0xFF));
    accumulator_ = 0;
    filled_ = 0;
    FlushBlock();
    out_ += '\0';
  }

 private:
  void Byte(std::uint8_t byte) {
    block_[count_++] = byte;
    if (count_ == 255) FlushBlock();
  }

  void FlushBlock() {
    if (count_ == 0) return;
    out_ += static_cast<char>(count_);
    out_.append(reinterpret_cast<const char*>(block_.data()), count_);
    count_ = 0;
  }

  std::string& out_;
  std::uint32_t accumulator_ = 0;
  int filled_ = 0;
  std::array<std::uint8_t, 255> block_{};
  std::size_t count_ = 0;
};

// The string table: a prefix code and the next index, hashed into twice the 4096 codes.
class CodeTable {
 public:
  CodeTable() : keys_(kSlots, -1), codes_(kSlots, 0) {}

  void Clear() { std::fill(keys_.begin(), keys_.end(), -1); }

  // The code of (prefix, index), or -1.
  int Find(int prefix, std::uint8_t index) const {
    const std::int32_t key = (prefix << 8) | index;
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & (kSlots - 1)) {
      if (keys_[slot] == key) return codes_[slot];
      if (keys_[slot] < 0) return -1;
    }
  }

  void Add(int prefix, std::uint8_t index, int code) {
    const std::int32_t key = (prefix << 8) | index;
    std::size_t slot = Slot(key);
    while (keys_[slot] >= 0) slot = (slot + 1) & (kSlots - 1);
    keys_[slot] = key;
    codes_[slot] = static_cast<std::int16_t>(code);
  }

 private:
  static constexpr std::size_t kSlots = 8192;
  static std::size_t Slot(std::int32_t key) {
    return (static_cast<std::uint32_t>(key) * 2654435761U >> 19) & (kSlots - 1);
  }
  std::vector<std::int32_t> keys_;
  std::vector<std::int16_t> codes_;
};

// The table holds codes up to 4095; once the next would pass it, a clear code starts
// afresh.
constexpr int kLastCode = 4095;

}  // namespace

void AppendHeader(std::string& out, int width, int height) {
  out += "GIF89a";
  Word(out, width);
  Word(out, height);
  out += '\0';  // no global colour table
  out += '\0';  // background colour
  out += '\0';  // square pixels
  out += "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  Word(out, 0);  // loop for ever
  out += '\0';
}

void AppendImageData(std::string& out, std::span<const std::uint8_t> indices, int min_code_size) {
  out += static_cast<char>(min_code_size);
  BitWriter bits(out);
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  CodeTable table;
  int next = end + 1;
  int code_bits = min_code_size + 1;
  // A decoder widens its codes once its table reaches the current width's limit; the
  // encoder, a code ahead, widens after writing the code that fills it.
  const auto put = [&](int code) {
    bits.Put(code, code_bits);
    if (next >= (1 << code_bits) && code_bits < 12) ++code_bits;
  };
  put(clear);
  if (!indices.empty()) {
    int prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
      const std::uint8_t index = indices[i];
      if (const int code = table.Find(prefix, index); code >= 0) {
        prefix = code;
        continue;
      }
      put(prefix);
      if (next >= kLastCode) {
        put(clear);
        table.Clear();
        next = end + 1;
        code_bits = min_code_size + 1;
      } else {
        table.Add(prefix, index, next++);
      }
      prefix = index;
    }
    put(prefix);
  }
  put(end);
  bits.Finish();
}

void AppendImage(std::string& out, const Image& image) {
  int table_bits = 1;
  while ((1 << table_bits) < static_cast<int>(image.colours.size()) && table_bits < 8) ++table_bits;
  out += "\x21\xF9\x04";
  out += static_cast<char>(1 << 2);  // left in place; no transparency
  Word(out, image.delay_cs);
  out += '\0';
  out += '\0';
  out += '\x2C';
  Word(out, image.left);
  Word(out, image.top);
  Word(out, image.width);
  Word(out, image.height);
  out += static_cast<char>(0x80 | (table_bits - 1));
  for (int i = 0; i < (1 << table_bits); ++i) {
    const Colour colour = i < static_cast<int>(image.colours.size())
                              ? image.colours[static_cast<std::size_t>(i)]
                              : Colour{};
    out += static_cast<char>(colour.r);
    out += static_cast<char>(colour.g);
    out += static_cast<char>(colour.b);
  }
  AppendImageData(out, image.indices, std::max(2, table_bits));
}

}  // namespace vandrelmoor::gif
