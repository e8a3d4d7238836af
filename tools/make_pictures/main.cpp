// SPDX-License-Identifier: GPL-2.0-or-later
// Paints the game's pictures into the folder named on the command line:
//   make_pictures <game folder> [--preview <folder>]
// --preview also writes each picture as it ends up on screen, as a binary PPM.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/palette.h"
#include "scenes.h"

namespace {

using namespace vandrelmoor::paint;

// Paints the scenes one at a time and takes each through the same steps: write the GIF, decode it
// again to compare, open up its permissions, check its size and, if asked, render a PPM preview.
// The steps report trouble by throwing, which main turns into a message and exit code 1; a file
// over the limit ends the run the same way. Files finished before that stay in the folder.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

void WritePreview(const std::filesystem::path& path, const GifPicture& gif) {
  // Starts all black, which is what shows wherever no image covers the screen.
  std::vector<unsigned char> rgb(kWidth * kHeight * 3, 0);
  const std::vector<Rgb6>* table = &gif.global_colours;
  for (const GifImage& image : gif.images) {
    if (!image.local_colours.empty()) table = &image.local_colours;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const int sx = image.left + x;
        const int sy = image.top + y;
        // Cuts off what lies past the right or bottom edge; without this a long row would run on
        // into the next one.
        if (sx >= kWidth || sy >= kHeight) continue;
        const Rgb6 c = (*table)[image.pixels[y * image.width + x]];
        unsigned char* p = &rgb[(sy * kWidth + sx) * 3];
        p[0] = vandrelmoor::Expand6To8(c.r);
        p[1] = vandrelmoor::Expand6To8(c.g);
        p[2] = vandrelmoor::Expand6To8(c.b);
      }
    }
  }
  std::ofstream out(path, std::ios::binary);
  // The 255 is the largest channel value, matching the 8-bit values stored above; the raw bytes
  // must follow the single newline directly.
  out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // The count is tested first, so argv[2] is read only when it exists.
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--preview")) {
    std::fprintf(stderr, "usage: %s <game folder> [--preview <folder>]\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (auto paint :
         {PaintTitle, PaintInfo, PaintWin1, PaintWin2, PaintLose1, PaintEnd1, PaintEnd2}) {
      const Scene scene = paint();
      const std::string path = (folder / scene.file_name).string();
      WriteGif(path, scene.gif);
      // WriteGif has closed the file by now, so this reads the finished picture.
      CheckGif(path, scene.gif);
      // giflib creates its files readable by their owner only.
      std::filesystem::permissions(
          path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read | std::filesystem::perms::others_read);
      const std::uintmax_t bytes = std::filesystem::file_size(path);
      // The limit itself is too much: 65535 bytes pass, 65536 do not.
      if (bytes >= kMaxFileBytes) {
        std::fprintf(stderr, "%s: %ju bytes, the limit is %ju\n", path.c_str(), bytes,
                     kMaxFileBytes);
        return 1;
      }
      if (argc == 4) {
        std::filesystem::create_directories(argv[3]);
        WritePreview(std::filesystem::path(argv[3]) / (scene.file_name + ".ppm"), scene.gif);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
