// SPDX-License-Identifier: GPL-2.0-or-later
#include "gif_out.h"

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "console/palette.h"

namespace vandrelmoor::paint {

namespace {

// A table of 2^(N+1) entries, N = 0..7: the GIF's colour table sizes.
int TableSize(std::size_t colours) {
  int size = 2;
  while (static_cast<std::size_t>(size) < colours) size *= 2;
  // Exactly 256 colours pass; 257 double the size to 512 and end here.
  if (size > 256) throw std::runtime_error("more than 256 colours");
  // Five colours go through 2 and 4 to a table of 8.
  return size;
}

// giflib allocates the map, so giflib's own call must free it.
struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

// Gives null for an empty list, which WriteGif hands to giflib as "no table here".
MapPtr MakeMap(const std::vector<Rgb6>& colours) {
  if (colours.empty()) return nullptr;
  const int size = TableSize(colours.size());
  MapPtr map(GifMakeMapObject(size, nullptr));
  if (!map) throw std::runtime_error("out of memory");
  for (int i = 0; i < size; ++i) {
    const Rgb6 c = i < static_cast<int>(colours.size()) ? colours[i] : Rgb6{};
    // Bit replication: the viewer's division by 4 gives the 6-bit value back exactly.
    map->Colors[i] = {Expand6To8(c.r), Expand6To8(c.g), Expand6To8(c.b)};
  }
  return map;
}

// Row order of an interlaced image: every 8th from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  // A height of 10 gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row once.
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  }
  return rows;
}

[[noreturn]] void Fail(const std::string& path, const std::string& what, int error) {
  // giflib has no text for a code it does not know and returns null; the message then ends after
  // `what`.
  const char* text = GifErrorString(error);
  throw std::runtime_error(path + ": " + what + (text ? std::string(": ") + text : ""));
}

}  // namespace

// Leaves the local table empty and interlacing off, so the image is drawn with the picture's
// global table unless the caller fills one in.
GifImage ImageOf(const Canvas& canvas, int left, int top, int width, int height) {
  GifImage image{left, top, width, height, false, {}, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) image.pixels.push_back(canvas.Get(x, y));
  }
  return image;
}

void WriteGif(const std::string& path, const GifPicture& picture) {
  int error = 0;
  // The false turns off giflib's test for an existing file, so an older picture at this path is
  // overwritten.
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) Fail(path, "cannot create", error);
  // Closing writes the end of the file, so its failure is reported like any other. It is called
  // after the try block: inside it, a failed close would reach the handler and close `gif` a
  // second time.
  auto close = [&] {
    int close_error = 0;
    if (EGifCloseFile(gif, &close_error) == GIF_ERROR) Fail(path, "cannot close", close_error);
  };
  try {
    const MapPtr global = MakeMap(picture.global_colours);
    // Without a global table there is no size to take the depth from, and the full 8 bits are
    // declared.
    const int depth = global ? global->BitsPerPixel : 8;
    if (EGifPutScreenDesc(gif, kWidth, kHeight, depth, 0, global.get()) == GIF_ERROR) {
      Fail(path, "screen descriptor", gif->Error);
    }
    // giflib expects each descriptor to be followed by exactly that image's lines before the next
    // descriptor.
    for (const GifImage& image : picture.images) {
      const MapPtr local = MakeMap(image.local_colours);
      if (EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced,
                           local.get()) == GIF_ERROR) {
        Fail(path, "image descriptor", gif->Error);
      }
      std::vector<GifPixelType> line(image.width);
      for (int y : RowOrder(image.height, image.interlaced)) {
        // The pixels are stored from top to bottom even for an interlaced image; only the order of
        // sending changes. The copy is needed because EGifPutLine takes a pointer it may write
        // through.
        std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width,
                    image.width, line.begin());
        if (EGifPutLine(gif, line.data(), image.width) == GIF_ERROR) {
          Fail(path, "image data", gif->Error);
        }
      }
    }
  } catch (...) {
    // The error already on its way is the one to report, so a second one from closing is dropped.
    int ignored = 0;
    EGifCloseFile(gif, &ignored);
    throw;
  }
  close();
}

void CheckGif(const std::string& path, const GifPicture& picture) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) Fail(path, "cannot open", error);
  // Closes the file on every way out, the throws below included.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> owner(gif, [](GifFileType* g) {
    int ignored = 0;
    DGifCloseFile(g, &ignored);
  });
  // Decodes all images into memory and puts interlaced rows back in top-to-bottom order, so the
  // rasters compare directly with `pixels`.
  if (DGifSlurp(gif) == GIF_ERROR) Fail(path, "cannot decode", gif->Error);
  auto same_table = [](const ColorMapObject* map, const std::vector<Rgb6>& colours) {
    if (colours.empty()) return map == nullptr;
    // The file holds the padded table: five colours must come back as 8 entries. The padding's own
    // values are not compared.
    if (!map || map->ColorCount != TableSize(colours.size())) return false;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const GifColorType& c = map->Colors[i];
      if (c.Red / 4 != colours[i].r || c.Green / 4 != colours[i].g || c.Blue / 4 != colours[i].b) {
        return false;
      }
    }
    return true;
  };
  if (!same_table(gif->SColorMap, picture.global_colours)) {
    throw std::runtime_error(path + ": global colour table differs");
  }
  // Must come before the loop, which indexes picture.images by the file's count.
  if (gif->ImageCount != static_cast<int>(picture.images.size())) {
    throw std::runtime_error(path + ": image count differs");
  }
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    const GifImage& image = picture.images[i];
    const GifImageDesc& d = saved.ImageDesc;
    // The sizes are compared first, and || stops at the first difference, so the rasters are
    // compared only when both have the same width and height.
    if (d.Left != image.left || d.Top != image.top || d.Width != image.width ||
        d.Height != image.height || d.Interlace != image.interlaced ||
        !same_table(d.ColorMap, image.local_colours) ||
        !std::equal(image.pixels.begin(), image.pixels.end(), saved.RasterBits)) {
      throw std::runtime_error(path + ": image " + std::to_string(i) + " differs");
    }
  }
}

}  // namespace vandrelmoor::paint
