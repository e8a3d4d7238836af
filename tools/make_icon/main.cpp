// SPDX-License-Identifier: GPL-2.0-or-later
// make_icon FOLDER SIZE...: writes FOLDER/vandrelmoor-SIZE.png, the warrior as an RGBA
// icon, for each size.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "art/warrior_icon.h"

namespace {

// Writes the warrior icon as one PNG file per size named on the command line. main checks a size,
// builds the path and has the icon drawn in memory, and WriteIcon then sends it through libpng as
// 8-bit RGBA. The libpng calls must keep their order: output file, header, rows, end. Sizes are
// handled one by one, so a bad size or a failed write stops the run with the earlier files already
// written.
bool WriteIcon(const std::string& path, const vandrelmoor::IconImage& icon) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // The failure path of libpng returns here; only plain data is alive across it.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  const auto side = static_cast<png_uint_32>(icon.size);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < icon.size; ++y) {
    // Four bytes a pixel with no padding: at size 48, row 2 starts at byte 2 * 48 * 4 = 384.
    png_write_row(png, icon.rgba.data() + static_cast<std::size_t>(y) * side * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what stdio still holds, so a full disk may show up only here.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icon FOLDER SIZE...\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    // atoi gives 0 for text that does not start with a number, so this test refuses it too.
    if (size < 22 || size > 1024) {
      std::fprintf(stderr, "make_icon: size %s is not between 22 and 1024\n", argv[i]);
      return 2;
    }
    const std::string path = folder + "/vandrelmoor-" + std::to_string(size) + ".png";
    if (!WriteIcon(path, vandrelmoor::WarriorIcon(size))) {
      std::fprintf(stderr, "make_icon: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
