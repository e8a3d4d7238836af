// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/viewer/gif_fixtures.h"

#include <gif_lib.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vandrelmoor::picture_test {

namespace {

// giflib's write callback: UserData is the Bytes that EncodeGif gave to EGifOpen, so the file
// gathers in memory. Returning the full length matters, as giflib takes any other count for a
// failed write.
int AppendToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

// No colours give a null map, which giflib reads as "no table". GifMakeMapObject copies the
// entries, and refuses a count such as 3.
MapPtr MakeMap(const std::vector<Colour>& colours) {
  if (colours.empty()) return nullptr;
  std::vector<GifColorType> entries;
  for (const Colour& c : colours) entries.push_back({c.r, c.g, c.b});
  MapPtr map(GifMakeMapObject(static_cast<int>(entries.size()), entries.data()));
  if (!map) throw std::runtime_error("giflib: colour table size is not a power of two");
  return map;
}

void Check(int status, GifFileType* gif, const char* what) {
  if (status != GIF_OK) {
    throw std::runtime_error(std::string("giflib: ") + what + ": " + GifErrorString(gif->Error));
  }
}

// Low byte first, as GIF stores its words: 320 (0x0140) goes out as 40 01.
void AppendWord(Bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void AppendTable(Bytes& out, const std::vector<Colour>& table) {
  for (const Colour& c : table) out.insert(out.end(), {c.r, c.g, c.b});
}

}  // namespace

// `out` is the encoder's target from EGifOpen until the close, so it has to outlive `gif`. Rows go
// out in stored order even for an interlaced image, whose pixels are thus taken in pass order.
Bytes EncodeGif(const Picture& picture) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToBytes, &error);
  if (gif == nullptr) throw std::runtime_error("giflib: cannot open the encoder");
  try {
    EGifSetGifVersion(gif, true);
    const MapPtr global = MakeMap(picture.global);
    Check(EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, global.get()), gif, "screen");
    for (const Image& image : picture.images) {
      const MapPtr local = MakeMap(image.local);
      // giflib drops the last image's local table without freeing it when the next image
      // has none.
      if (!local && gif->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif->Image.ColorMap);
        // Cleared so that giflib does not free the same map again when it closes.
        gif->Image.ColorMap = nullptr;
      }
      Check(EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                             image.interlaced, local.get()),
            gif, "image");
      std::vector<GifPixelType> row(static_cast<std::size_t>(image.width));
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          // Copied because EGifPutLine wants a writable row and may mask its pixels in place.
          row[static_cast<std::size_t>(x)] =
              image.pixels[static_cast<std::size_t>(y * image.width + x)];
        }
        Check(EGifPutLine(gif, row.data(), image.width), gif, "line");
      }
    }
  } catch (...) {
    EGifCloseFile(gif, &error);
    throw;
  }
  // Closing writes the trailer, so `out` is a whole file only once this succeeds.
  if (EGifCloseFile(gif, &error) != GIF_OK) throw std::runtime_error("giflib: close");
  return out;
}

// Red is the index itself, so up to 256 entries all differ; blue wraps, as in entry 40: (40, 215,
// 24).
std::vector<Colour> DistinctColours(int count) {
  std::vector<Colour> colours;
  for (int i = 0; i < count; ++i) {
    colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>(i * 7)});
  }
  return colours;
}

// GIF's size field, where `bits` stands for 2 << bits entries: 2 gives 0, 5 gives 2 (room for 8),
// 256 gives 7. AppendTable does not pad, so only powers of two from 2 up fill the size announced.
int TableSizeBits(int count) {
  int bits = 0;
  while ((2 << bits) < count) ++bits;
  return bits;
}

Bytes Header(const std::vector<Colour>& global) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  AppendWord(out, 320);
  AppendWord(out, 200);
  out.push_back(global.empty() ? 0
                               : static_cast<std::uint8_t>(
                                     0x80 | TableSizeBits(static_cast<int>(global.size()))));
  out.push_back(0);  // background
  out.push_back(0);  // aspect
  AppendTable(out, global);
  return out;
}

// Values go out as given, with no check of codes against the dimensions or table. Neither this nor
// Header writes the file's trailer byte.
void AppendImage(Bytes& out, int left, int top, int width, int height, std::uint8_t extra_flags,
                 const std::vector<Colour>& local, int minimum_code_size,
                 const std::vector<Code>& codes) {
  out.push_back(0x2C);
  AppendWord(out, left);
  AppendWord(out, top);
  AppendWord(out, width);
  AppendWord(out, height);
  std::uint8_t flags = extra_flags;
  if (!local.empty()) {
    flags = static_cast<std::uint8_t>(flags | 0x80 | TableSizeBits(static_cast<int>(local.size())));
  }
  out.push_back(flags);
  AppendTable(out, local);
  out.push_back(static_cast<std::uint8_t>(minimum_code_size));
  AppendSubBlocks(out, PackCodes(codes));
}

// Codes fill each byte from its lowest bit. With 3-bit codes 4, 1, 5 the buffer reaches 0x14C: 4C
// goes out, then the ninth bit as 01. A value must fit its width, or it spills into the next code.
Bytes PackCodes(const std::vector<Code>& codes) {
  Bytes out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const Code& code : codes) {
    buffer |= static_cast<std::uint32_t>(code.value) << bits;
    bits += code.width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
  return out;
}

// A length byte counts to 255 at most: 600 bytes become blocks of 255, 255 and 90. The closing
// zero ends the chain, and is all that empty data gives.
void AppendSubBlocks(Bytes& out, const Bytes& data) {
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  out.push_back(0);
}

// Needs a minimum code size of at least 2, since 1 would make `run` zero, and pixels below
// `clear`. Size 2 with pixels 1, 2, 3 gives 4 1 2 4 3 5, all 3 bits wide: clear is 4, end is 5.
std::vector<Code> LiteralCodes(int minimum_code_size, const std::vector<std::uint8_t>& pixels) {
  const int clear = 1 << minimum_code_size;
  const int width = minimum_code_size + 1;
  // After a clear code the k-th literal (k >= 2) makes entry clear + k, and making entry
  // clear * 2 - 1 widens the codes, so at most clear - 2 literals go between clear codes.
  const std::size_t run = static_cast<std::size_t>(clear - 2);
  std::vector<Code> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % run == 0) codes.push_back({clear, width});
    codes.push_back({pixels[i], width});
  }
  codes.push_back({clear + 1, width});
  return codes;
}

// Replaces an existing file, so a test can reuse one path for picture after picture.
void WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  // An empty vector's data() may be null, which fwrite must not be given.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

}  // namespace vandrelmoor::picture_test
