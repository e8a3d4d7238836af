// Decoding speed: ShowPicture into the console's frame buffer against giflib's DGifSlurp
// into memory, both reading the same file from disk, one whole file per iteration.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "picture/picture.h"
#include "tests/support/test_host.h"
#include "tests/viewer/gif_fixtures.h"

namespace {

using namespace vandrelmoor;
using namespace vandrelmoor::picture_test;

Image Filled(int width, int height, bool interlaced, int colours, bool noisy) {
  Image image{0, 0, width, height, interlaced, {}, {}};
  std::uint32_t state = 12345;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1664525U + 1013904223U;
    image.pixels.push_back(
        noisy ? static_cast<std::uint8_t>((state >> 24) % static_cast<unsigned>(colours)) : 1);
  }
  return image;
}

struct Files {
  std::filesystem::path dir;
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    Write("flat.gif", {320, 200, DistinctColours(16), {Filled(320, 200, false, 16, false)}});
    Write("noisy.gif", {320, 200, DistinctColours(256), {Filled(320, 200, false, 256, true)}});
    Write("interlaced.gif", {320, 200, DistinctColours(256), {Filled(320, 200, true, 256, true)}});
    Write("large.gif", {640, 480, DistinctColours(256), {Filled(640, 480, false, 256, true)}});
  }
  ~Files() { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, const Picture& picture) {
    WriteFile((dir / name).string(), EncodeGif(picture));
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

void Viewer(benchmark::State& state, const char* name) {
  const std::string path = TheFiles().Path(name);
  testing::TestHost host;
  Console console(host, nullptr);
  for (auto _ : state) {
    ShowPicture(console, path, 0.0F);
    benchmark::DoNotOptimize(console.PixelAt(319, 199));
  }
}

void Giflib(benchmark::State& state, const char* name) {
  const std::string path = TheFiles().Path(name);
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
      state.SkipWithError("giflib cannot read the file");
      break;
    }
    benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
    DGifCloseFile(gif, &error);
  }
}

BENCHMARK_CAPTURE(Viewer, flat, "flat.gif");
BENCHMARK_CAPTURE(Giflib, flat, "flat.gif");
BENCHMARK_CAPTURE(Viewer, noisy_256, "noisy.gif");
BENCHMARK_CAPTURE(Giflib, noisy_256, "noisy.gif");
BENCHMARK_CAPTURE(Viewer, interlaced, "interlaced.gif");
BENCHMARK_CAPTURE(Giflib, interlaced, "interlaced.gif");
BENCHMARK_CAPTURE(Viewer, clipped_640x480, "large.gif");
BENCHMARK_CAPTURE(Giflib, clipped_640x480, "large.gif");

}  // namespace

BENCHMARK_MAIN();
