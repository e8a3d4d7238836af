// SPDX-License-Identifier: GPL-2.0-or-later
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
// where the values are the median CPU time of one decode. Then decoding by size: a smooth,
// a noisy and an interlaced picture at five sizes from 320 x 200 to 4000 x 4000, each in
// ns a pixel against giflib's, and each size against the size before it (the ratio of the
// two times a pixel within one round of measurements, the median of the rounds), which
// shows whether a size costs more a pixel than a smaller one. Each pair goes to standard
// error with --verbose.
#include <gif_lib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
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

// A smooth picture with the same detail at every size: a gradient of diagonal bands, each
// 64 pixels wide, one colour after another. Its table's strings are long and stay in use
// for a long stretch of pixels, which is what a decoder's window of recent pixels must
// hold. Interlaced, its rows are stored in the four passes' order.
Image Smooth(int width, int height, bool interlaced) {
  Image image{0, 0, width, height, interlaced, {}, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const auto row = [&](int y) {
    for (int x = 0; x < width; ++x) image.pixels.push_back(static_cast<std::uint8_t>((x + y) / 64));
  };
  if (!interlaced) {
    for (int y = 0; y < height; ++y) row(y);
    return image;
  }
  for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int y = first; y < height; y += step) row(y);
  }
  return image;
}

struct Case {
  std::string file;
  std::string label;
  int width = 0;
  int height = 0;
  std::function<Picture()> picture;
  // In a series by size: the series, and the case of the size before (-1: none).
  std::string series;
  int smaller = -1;
};

constexpr std::array<std::pair<int, int>, 5> kSizes = {
    {{320, 200}, {640, 480}, {1024, 768}, {1920, 1080}, {4000, 4000}}};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const auto one = [&cases](const char* file, const char* label, int width, int height, int colours,
                            bool interlaced, bool noisy) {
    cases.push_back({file, label, width, height,
                     [=] {
                       return Picture{width,
                                      height,
                                      DistinctColours(colours),
                                      {Filled(width, height, interlaced, colours, noisy)}};
                     },
                     "", -1});
  };
  one("flat.gif", "flat 16-colour 320 x 200", 320, 200, 16, false, false);
  one("noisy.gif", "noisy 256-colour 320 x 200", 320, 200, 256, false, true);
  one("interlaced.gif", "interlaced 256-colour 320 x 200", 320, 200, 256, true, true);
  one("large.gif", "640 x 480 clipped to the screen", 640, 480, 256, false, true);
  for (const char* series : {"smooth", "noisy", "interlaced"}) {
    const std::string kind = series;
    int smaller = -1;
    for (const auto& [width, height] : kSizes) {
      const std::string size = std::to_string(width) + " x " + std::to_string(height);
      cases.push_back({kind + "-" + std::to_string(width) + "x" + std::to_string(height) + ".gif",
                       "by size, " + kind + " " + size, width, height,
                       [=] {
                         Image image = kind == "noisy"
                                           ? Filled(width, height, false, 256, true)
                                           : Smooth(width, height, kind == "interlaced");
                         return Picture{width, height, DistinctColours(256), {std::move(image)}};
                       },
                       kind, smaller});
      smaller = static_cast<int>(cases.size()) - 1;
    }
  }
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
  std::uintmax_t file_bytes = 0;

  void Ours() { ours_ok = viewer->Decode() && ours_ok; }
  void Theirs() { theirs_ok = GiflibDecode(path) && theirs_ok; }
  std::string Name() const { return "picture decoding, " + c->label; }
  double Pixels() const { return static_cast<double>(c->width) * c->height; }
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
    vandrelmoor::bench::Note("  %s pair %d: %.1f µs / %.1f µs = %.4f", m.c->file.c_str(), pair,
                             a * 1e6, b * 1e6, a / b);
  }
}

void Report(const Measured& m) {
  const double pixels = m.Pixels();
  const double ours_us = vandrelmoor::bench::Median(m.ours_s) * 1e6;
  const double theirs_us = vandrelmoor::bench::Median(m.theirs_s) * 1e6;
  vandrelmoor::bench::Note(
      "%s: %.3f file bytes a pixel; %d decodes a measurement; %.2f ns a pixel (giflib %.2f); "
      "pair ratios %.4f to %.4f",
      m.c->file.c_str(), static_cast<double>(m.file_bytes) / pixels, m.batch,
      ours_us * 1e3 / pixels, theirs_us * 1e3 / pixels,
      *std::min_element(m.ratios.begin(), m.ratios.end()),
      *std::max_element(m.ratios.begin(), m.ratios.end()));
  const auto spread = [&m] {
    char text[96];
    std::snprintf(text, sizeof text, "ratio %.4f, interquartile %.4f–%.4f of %d pairs",
                  Quantile(m.ratios, 0.5), Quantile(m.ratios, 0.25), Quantile(m.ratios, 0.75),
                  static_cast<int>(m.ratios.size()));
    return std::string(text);
  };
  if (m.c->series.empty()) {
    std::printf("%s: %s µs (giflib DGifSlurp: %s µs, %s)\n", m.Name().c_str(),
                vandrelmoor::bench::Number(ours_us).c_str(),
                vandrelmoor::bench::Number(theirs_us).c_str(), spread().c_str());
  } else {
    std::printf("%s: %s ns a pixel (giflib DGifSlurp: %s ns a pixel, %s)\n", m.Name().c_str(),
                vandrelmoor::bench::Number(ours_us * 1e3 / pixels).c_str(),
                vandrelmoor::bench::Number(theirs_us * 1e3 / pixels).c_str(), spread().c_str());
  }
  std::fflush(stdout);
}

// A size of a series against the size before it: the time a pixel of the two, both from
// the same rounds, and the median and quartiles of their ratios round by round.
void ReportStep(const Measured& m, const Measured& smaller) {
  std::vector<double> ratios;
  const std::size_t rounds = std::min(m.ours_s.size(), smaller.ours_s.size());
  for (std::size_t i = 0; i < rounds; ++i) {
    ratios.push_back((m.ours_s[i] / m.Pixels()) / (smaller.ours_s[i] / smaller.Pixels()));
  }
  const double ns = vandrelmoor::bench::Median(m.ours_s) * 1e9 / m.Pixels();
  const double smaller_ns = vandrelmoor::bench::Median(smaller.ours_s) * 1e9 / smaller.Pixels();
  std::printf(
      "%s, a pixel against the size before: %s ns a pixel (%s %d x %d: %s ns a pixel, ratio "
      "%.4f, interquartile %.4f–%.4f of %d rounds)\n",
      m.Name().c_str(), vandrelmoor::bench::Number(ns).c_str(), m.c->series.c_str(),
      smaller.c->width, smaller.c->height, vandrelmoor::bench::Number(smaller_ns).c_str(),
      Quantile(ratios, 0.5), Quantile(ratios, 0.25), Quantile(ratios, 0.75),
      static_cast<int>(ratios.size()));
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
  // Each case's place in `measured` (-1: not measured).
  std::vector<int> index(cases.size(), -1);
  bool all = true;
  for (const Case& c : cases) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.file) == only.end()) continue;
    Measured m;
    m.c = &c;
    m.path = scratch.Path(c.file.c_str());
    WriteFile(m.path, EncodeGif(c.picture()));
    m.file_bytes = std::filesystem::file_size(m.path);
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
    index[static_cast<std::size_t>(&c - cases.data())] = static_cast<int>(measured.size());
    measured.push_back(std::move(m));
  }
  // The pictures take turns pair by pair, so that a busy stretch of the machine falls on
  // all of them alike.
  for (int pair = 0; pair < kPairs; ++pair) {
    for (Measured& m : measured) MeasurePair(m, pair, verbose);
  }
  for (const Measured& m : measured) Report(m);
  for (const Measured& m : measured) {
    if (m.c->smaller < 0) continue;
    const int smaller = index[static_cast<std::size_t>(m.c->smaller)];
    if (smaller >= 0) ReportStep(m, measured[static_cast<std::size_t>(smaller)]);
  }
  return all ? 0 : 1;
}
