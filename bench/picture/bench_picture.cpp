// Decoding speed: ShowPicture into the console's frame buffer against giflib's DGifSlurp
// into memory, both reading the same file from disk.
//
// The machine is shared, so the two are measured as interleaved pairs (the order swapped
// from one pair to the next), each measurement a batch of decodes long enough to stand
// well above the clock's granularity and a scheduler tick's worth of noise. A pair's
// ratio compares two measurements taken within milliseconds of each other, so a slow
// stretch of the machine weighs on both; the figure is the median of the pair ratios,
// published with their interquartile range.
//
// Prints one figure line per picture:
//   name: value µs (giflib DGifSlurp: value µs, ratio r, interquartile q1–q3 of n pairs)
// where the values are the median CPU time of one decode. Each pair goes to standard
// error with --verbose.
#include <gif_lib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/support/bench_support.h"
#include "console/console.h"
#include "picture/picture.h"
#include "tests/support/test_host.h"
#include "tests/viewer/gif_fixtures.h"

namespace {

using namespace vandrelmoor;
using namespace vandrelmoor::picture_test;

// 41 pairs: the median and both quartiles fall on a pair, not between two.
constexpr int kPairs = 41;
// One measurement's CPU time: far above the clock's granularity, long enough that an
// interruption (a tick, a cache flushed by another process) is a small share of it, short
// enough that a pair's two halves are close in time.
constexpr double kBatchSeconds = 0.020;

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

struct Case {
  const char* file;
  const char* label;
  Picture picture;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"flat.gif",
                   "flat 16-colour 320 x 200",
                   {320, 200, DistinctColours(16), {Filled(320, 200, false, 16, false)}}});
  cases.push_back({"noisy.gif",
                   "noisy 256-colour 320 x 200",
                   {320, 200, DistinctColours(256), {Filled(320, 200, false, 256, true)}}});
  cases.push_back({"interlaced.gif",
                   "interlaced 256-colour 320 x 200",
                   {320, 200, DistinctColours(256), {Filled(320, 200, true, 256, true)}}});
  cases.push_back({"large.gif",
                   "640 x 480 clipped to the screen",
                   {640, 480, DistinctColours(256), {Filled(640, 480, false, 256, true)}}});
  return cases;
}

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string Path(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Keeps a decoded value alive so that the compiler cannot drop the decode.
void Keep(std::uint8_t value) {
  volatile std::uint8_t kept = value;
  static_cast<void>(kept);
}

struct Viewer {
  std::string path;
  testing::TestHost host;
  Console console{host, nullptr};
  explicit Viewer(std::string file) : path(std::move(file)) {}
  bool Decode() {
    ShowPicture(console, path, 0.0F);
    Keep(console.PixelAt(319, 199));
    return console.Mode() == ScreenMode::PictureMode;
  }
};

bool GiflibDecode(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (gif == nullptr) return false;
  const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (ok) Keep(gif->SavedImages[0].RasterBits[0]);
  DGifCloseFile(gif, &error);
  return ok;
}

// CPU seconds of one decode, over a batch of `count`.
template <typename Decode>
double PerDecode(Decode& decode, int count) {
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < count; ++i) decode();
  return (ThreadCpuSeconds() - start) / count;
}

// A batch size for both decoders that makes the slower one's batch about kBatchSeconds.
template <typename Ours, typename Theirs>
int BatchSize(Ours& ours, Theirs& theirs) {
  for (int i = 0; i < 3; ++i) {  // warm the caches, the page cache and the allocator
    ours();
    theirs();
  }
  const double slower = std::max(PerDecode(ours, 20), PerDecode(theirs, 20));
  return std::max(1, static_cast<int>(kBatchSeconds / slower));
}

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const auto low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

// One picture's file, decoders and measurements.
struct Measured {
  const Case* c = nullptr;
  std::string path;
  std::unique_ptr<Viewer> viewer;
  bool ours_ok = true;
  bool theirs_ok = true;
  int batch = 1;
  std::vector<double> ours_s;
  std::vector<double> theirs_s;
  std::vector<double> ratios;

  void Ours() { ours_ok = viewer->Decode() && ours_ok; }
  void Theirs() { theirs_ok = GiflibDecode(path) && theirs_ok; }
  std::string Name() const { return std::string("picture decoding, ") + c->label; }
};

void MeasurePair(Measured& m, int pair, bool verbose) {
  auto ours = [&m] { m.Ours(); };
  auto theirs = [&m] { m.Theirs(); };
  double a = 0;
  double b = 0;
  if (pair % 2 == 0) {
    a = PerDecode(ours, m.batch);
    b = PerDecode(theirs, m.batch);
  } else {
    b = PerDecode(theirs, m.batch);
    a = PerDecode(ours, m.batch);
  }
  m.ours_s.push_back(a);
  m.theirs_s.push_back(b);
  m.ratios.push_back(a / b);
  if (verbose) {
    vandrelmoor::bench::Note("  %s pair %d: %.1f µs / %.1f µs = %.4f", m.c->file, pair, a * 1e6,
                             b * 1e6, a / b);
  }
}

void Report(const Measured& m) {
  const Image& image = m.c->picture.images[0];
  const double pixels = static_cast<double>(image.width) * static_cast<double>(image.height);
  const double ours_us = vandrelmoor::bench::Median(m.ours_s) * 1e6;
  const double theirs_us = vandrelmoor::bench::Median(m.theirs_s) * 1e6;
  vandrelmoor::bench::Note(
      "%s: %d decodes a measurement; %.2f ns a pixel (giflib %.2f); pair ratios %.4f to %.4f",
      m.c->file, m.batch, ours_us * 1e3 / pixels, theirs_us * 1e3 / pixels,
      *std::min_element(m.ratios.begin(), m.ratios.end()),
      *std::max_element(m.ratios.begin(), m.ratios.end()));
  std::printf(
      "%s: %s µs (giflib DGifSlurp: %s µs, ratio %.4f, interquartile %.4f–%.4f of %d pairs)\n",
      m.Name().c_str(), vandrelmoor::bench::Number(ours_us).c_str(),
      vandrelmoor::bench::Number(theirs_us).c_str(), Quantile(m.ratios, 0.5),
      Quantile(m.ratios, 0.25), Quantile(m.ratios, 0.75), static_cast<int>(m.ratios.size()));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0) {
      verbose = true;
    } else {
      only.emplace_back(argv[i]);  // picture file names to measure, e.g. noisy.gif
    }
  }
  const Scratch scratch;
  const std::vector<Case> cases = Cases();
  std::vector<Measured> measured;
  bool all = true;
  for (const Case& c : cases) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.file) == only.end()) continue;
    Measured m;
    m.c = &c;
    m.path = scratch.Path(c.file);
    WriteFile(m.path, EncodeGif(c.picture));
    m.viewer = std::make_unique<Viewer>(m.path);
    auto ours = [&m] { m.Ours(); };
    auto theirs = [&m] { m.Theirs(); };
    m.batch = BatchSize(ours, theirs);
    if (!m.ours_ok || !m.theirs_ok) {
      vandrelmoor::bench::Unmeasured(
          m.Name(), m.ours_ok ? "giflib cannot read the file" : "the viewer shows no picture");
      all = false;
      continue;
    }
    measured.push_back(std::move(m));
  }
  // The pictures take turns pair by pair, so that a busy stretch of the machine falls on
  // all of them alike.
  for (int pair = 0; pair < kPairs; ++pair) {
    for (Measured& m : measured) MeasurePair(m, pair, verbose);
  }
  for (const Measured& m : measured) Report(m);
  return all ? 0 : 1;
}
