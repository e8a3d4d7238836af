// SPDX-License-Identifier: GPL-2.0-or-later
// GIF files for the viewer's tests: whole pictures through giflib's encoder, and files
// built byte by byte for what no encoder writes (broken data, odd fields).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vandrelmoor::picture_test {

using Bytes = std::vector<std::uint8_t>;

struct Colour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

struct Image {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<Colour> local;  // empty: none
  // The rows in the order they are stored in the file (pass order for an interlaced image).
  std::vector<std::uint8_t> pixels;
};

struct Picture {
  int width = 320;
  int height = 200;
  std::vector<Colour> global;  // empty: none
  std::vector<Image> images;
};

// Encodes with giflib (GIF89a); every image needs a global or local colour table.
Bytes EncodeGif(const Picture& picture);

// A table of `count` entries whose channels all differ: entry i is (i, 255 - i, i * 7).
std::vector<Colour> DistinctColours(int count);

// --- Byte-level files --------------------------------------------------------------

struct Code {
  int value = 0;
  int width = 0;  // bits
};

// "GIF89a", a 320 x 200 logical screen and the global table when one is given.
Bytes Header(const std::vector<Colour>& global = {});
// The flags byte's size bits for a table of `count` entries (a power of two, 2-256).
int TableSizeBits(int count);
// An image descriptor (the local table flag and size taken from `local`, 0x40 in
// `extra_flags` for an interlaced image), the local table, the minimum code size and the
// codes packed into sub-blocks with their terminator.
void AppendImage(Bytes& out, int left, int top, int width, int height, std::uint8_t extra_flags,
                 const std::vector<Colour>& local, int minimum_code_size,
                 const std::vector<Code>& codes);
// Codes packed least significant bit first.
Bytes PackCodes(const std::vector<Code>& codes);
// `data` cut into sub-blocks of up to 255 bytes, then the zero-length terminator.
void AppendSubBlocks(Bytes& out, const Bytes& data);
// Every pixel as its own code, with clear codes often enough that the width stays
// `minimum_code_size` + 1 (minimum code size 3 or more), then the end code.
std::vector<Code> LiteralCodes(int minimum_code_size, const std::vector<std::uint8_t>& pixels);

void WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace vandrelmoor::picture_test
