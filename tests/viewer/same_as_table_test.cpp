// SPDX-License-Identifier: GPL-2.0-or-later
// The viewer against its former decoder (tests/viewer/table_viewer.cpp), which unwound
// every string through the table and wrote it pixel by pixel: on every file, both make
// the same calls to the host in the same order, each showing the same frame. That holds
// the window, the row-by-row copy to the screen, the sub-blocks read only as the codes
// need them and every rule for broken data to what the host could see at any moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/viewer/looking_host.h"
#include "tests/viewer/picture_fixture.h"
#include "tests/viewer/table_viewer.h"

namespace vandrelmoor::picture_test {
namespace {

class SameAsTableTest : public PictureTest {
 protected:
  // Shows `file` with both decoders on fresh consoles; the first difference, if any.
  ::testing::AssertionResult BothShowTheSame(const Bytes& file, float delay = 0.0F) {
    Put("same.gif", file);
    LookingHost ours_host;
    LookingHost table_host;
    Console ours(ours_host, nullptr);
    Console table(table_host, nullptr);
    ShowPicture(ours, "same.gif", delay);
    ShowPictureByTable(table, "same.gif", delay);
    const std::vector<Look>& a = ours_host.Looks();
    const std::vector<Look>& b = table_host.Looks();
    const auto [differs, _] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (differs == a.end() && a.size() == b.size() && SameFrame(ours.Frame(), table.Frame())) {
      return ::testing::AssertionSuccess() << a.size() << " looks";
    }
    const auto at = differs - a.begin();
    auto failure = ::testing::AssertionFailure() << "look " << at << " of " << a.size()
                                                 << " (the former decoder made " << b.size() << ")";
    if (differs != a.end() && static_cast<std::size_t>(at) < b.size()) {
      failure << ": " << differs->what << " against " << b[static_cast<std::size_t>(at)].what;
    }
    return failure;
  }
};

Image Noise(int left, int top, int width, int height, bool interlaced, int colours,
            std::uint32_t seed) {
  Image image{left, top, width, height, interlaced, {}, {}};
  std::uint32_t state = seed;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1664525U + 1013904223U;
    image.pixels.push_back(
        static_cast<std::uint8_t>((state >> 24) % static_cast<unsigned>(colours)));
  }
  return image;
}

// A smooth picture: diagonal bands of one colour, `band` pixels wide.
Image Bands(int left, int top, int width, int height, int band) {
  Image image{left, top, width, height, false, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      image.pixels.push_back(static_cast<std::uint8_t>((x + y) / band));
  }
  return image;
}

// Runs of one colour with noise between them: strings of every length.
Image Runs(int left, int top, int width, int height, std::uint32_t seed) {
  Image image{left, top, width, height, false, {}, {}};
  std::mt19937 random(seed);
  while (image.pixels.size() < static_cast<std::size_t>(width * height)) {
    const auto colour = static_cast<std::uint8_t>(random() % 16);
    const std::size_t run = random() % 4 == 0 ? random() % 600 : random() % 4 + 1;
    image.pixels.insert(image.pixels.end(), run, colour);
  }
  image.pixels.resize(static_cast<std::size_t>(width * height));
  return image;
}

TEST_F(SameAsTableTest, PicturesAnEncoderMakes) {
  const std::vector<std::pair<const char*, Picture>> cases = {
      {"noisy, the whole screen",
       {320, 200, DistinctColours(256), {Noise(0, 0, 320, 200, false, 256, 1)}}},
      {"noisy, interlaced",
       {320, 200, DistinctColours(256), {Noise(0, 0, 320, 200, true, 256, 2)}}},
      // Pictures larger than the window, placed so that the screen shows their last rows.
      {"noisy, 1024 x 768: the window moves",
       {1024, 768, DistinctColours(256), {Noise(0, -568, 1024, 768, false, 256, 3)}}},
      {"noisy, 1024 x 768, interlaced",
       {1024, 768, DistinctColours(256), {Noise(-300, -200, 1024, 768, true, 256, 10)}}},
      {"diagonal bands, 1600 x 1200: the window moves under long-lived strings",
       {1600, 1200, DistinctColours(256), {Bands(-100, -1000, 1600, 1200, 64)}}},
      {"runs of every length, 640 x 480",
       {640, 480, DistinctColours(16), {Runs(0, 0, 640, 480, 4)}}},
      {"one colour, 640 x 480: the longest strings",
       {640, 480, DistinctColours(16), {Solid(0, 0, 640, 480, 3)}}},
      {"few colours, interlaced, off the right and the bottom",
       {400, 300, DistinctColours(4), {[] {
          Image image = Noise(250, 150, 150, 77, true, 4, 5);
          return image;
        }()}}},
      {"images one over another, the later ones after a pause",
       {320,
        200,
        DistinctColours(256),
        {Noise(0, 0, 320, 200, false, 256, 6), Runs(0, 0, 100, 50, 7),
         Noise(0, 0, 33, 200, true, 256, 8), Noise(300, 190, 40, 40, false, 256, 9)}}},
  };
  for (const auto& [what, picture] : cases) {
    EXPECT_TRUE(BothShowTheSame(EncodeGif(picture), 0.2F)) << what;
  }
}

// x counts in 16 bits: rows of 65536 pixels (width 0) or nearly that many come round to
// the screen's left edge again, past x = 32767 and -1.
TEST_F(SameAsTableTest, RowsThatComeRoundToTheScreenAgain) {
  for (const int left : {300, -5, 0, 32767}) {
    for (const int width : {0, 65535, 65300}) {
      std::vector<std::uint8_t> pixels;
      for (int i = 0; i < 3 * 65536 + 1000; ++i) {
        pixels.push_back(static_cast<std::uint8_t>((i * 7 + i / 65536) % 251));
      }
      Bytes file = Header(DistinctColours(256));
      AppendImage(file, left, 1, width, 3, 0, {}, 8, LiteralCodes(8, pixels));
      file.push_back(0x3B);
      EXPECT_TRUE(BothShowTheSame(file)) << "left " << left << ", width " << width;
    }
  }
}

// Image data no encoder writes, drawn from what the decoder would accept next: any entry,
// the next free code, clear codes (with odd first codes after them that name old entries),
// now and then a code past the next free one or the end code; sub-blocks of any length,
// the image's fields anywhere in 16 bits, several images sharing the table's old entries.
class Stream {
 public:
  explicit Stream(std::uint32_t seed) : random_(seed) {}

  Bytes File() {
    Bytes file = Header(random_() % 2 == 0 ? DistinctColours(256) : std::vector<Colour>{});
    const int images = 1 + static_cast<int>(random_() % 3);
    for (int i = 0; i < images; ++i) AppendOne(file);
    if (random_() % 8 != 0) file.push_back(0x3B);
    return file;
  }

 private:
  int Pick(int below) { return static_cast<int>(random_() % static_cast<unsigned>(below)); }
  int Field() {
    switch (Pick(6)) {
      case 0:
        return Pick(0x10000);  // anywhere, negative too
      case 1:
        return 0x10000 - Pick(400);  // just left of or above the screen
      default:
        return Pick(340);
    }
  }

  void AppendOne(Bytes& file) {
    const int left = Pick(3) == 0 ? 0 : Field();
    const int top = Pick(3) == 0 ? 0 : Field();
    int width = Pick(4) == 0 ? Field() : 1 + Pick(400);
    if (Pick(20) == 0) width = 0;  // rows of 65536 pixels
    const int height = Pick(4) == 0 ? Field() : 1 + Pick(60);
    const bool interlaced = Pick(3) == 0;
    const int minimum = Pick(10) == 0 ? 1 + Pick(11) : 2 + Pick(7);
    file.push_back(0x2C);
    for (const int word : {left, top, width, height}) {
      file.push_back(static_cast<std::uint8_t>(word & 0xFF));
      file.push_back(static_cast<std::uint8_t>((word >> 8) & 0xFF));
    }
    file.push_back(interlaced ? 0x40 : 0x00);
    file.push_back(static_cast<std::uint8_t>(minimum));
    const Bytes data = PackCodes(Codes(minimum, 1 + Pick(Pick(4) == 0 ? 40000 : 3000)));
    // Sub-blocks of random lengths, the terminator left out now and then.
    std::size_t at = 0;
    const int longest = Pick(2) == 0 ? 255 : 1 + Pick(8);
    while (at < data.size()) {
      const std::size_t length =
          std::min<std::size_t>(data.size() - at, static_cast<std::size_t>(1 + Pick(longest)));
      file.push_back(static_cast<std::uint8_t>(length));
      file.insert(file.end(), data.begin() + static_cast<long>(at),
                  data.begin() + static_cast<long>(at + length));
      at += length;
    }
    if (Pick(10) != 0) file.push_back(0);
  }

  std::vector<Code> Codes(int minimum, int count) {
    const int clear = 1 << minimum;
    const int first_free = clear + 2;
    int next_free = first_free;
    int width = minimum + 1;
    std::vector<Code> codes;
    bool after_clear = false;
    const auto add = [&](int value) {
      codes.push_back({value, width});
      if (value == clear) {
        next_free = first_free;
        width = minimum + 1;
        after_clear = true;
        return;
      }
      if (after_clear) {
        after_clear = false;  // the first code after a clear makes no entry
        return;
      }
      if (next_free < 4096) {
        ++next_free;
        if (next_free > (1 << width) - 1 && width < 12) ++width;
      }
    };
    if (Pick(4) != 0) add(clear);
    for (int i = 0; i < count; ++i) {
      const int roll = Pick(1000);
      if (roll < 3) {
        add(clear);
      } else if (roll < 4) {
        codes.push_back({clear + 1, width});  // the end code, data may follow
      } else if (roll < 5) {
        codes.push_back({std::min(next_free + 1 + Pick(8), (1 << width) - 1), width});
      } else if (after_clear && roll < 100) {
        add(first_free + Pick(4096 - first_free));  // an odd first code: an old entry
      } else if (roll < 300) {
        add(next_free < 4096 ? next_free : Pick(clear));
      } else if (roll < 600) {
        add(Pick(clear));
      } else {
        add(next_free > first_free ? first_free + Pick(next_free - first_free) : Pick(clear));
      }
    }
    if (Pick(4) != 0) codes.push_back({clear + 1, width});
    return codes;
  }

  std::mt19937 random_;
};

TEST_F(SameAsTableTest, DataNoEncoderWrites) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    EXPECT_TRUE(BothShowTheSame(Stream(seed).File(), 0.05F)) << "seed " << seed;
  }
}

// The table filled once and never cleared, then codes naming any of its entries over
// more pixels than the window holds: strings that left the window are unwound again and
// copied from their new place.
TEST_F(SameAsTableTest, AFullTableOverMoreThanTheWindow) {
  for (const int minimum : {2, 5, 8}) {
    std::mt19937 random(static_cast<std::uint32_t>(minimum));
    const int clear = 1 << minimum;
    std::vector<Code> codes = {{clear, minimum + 1}};
    int next_free = clear + 2;
    int width = minimum + 1;
    // Long strings first: each code but one in a hundred repeats the one before and a
    // pixel, so that the table's strings together are longer than the window.
    codes.push_back({0, width});
    while (next_free < 4096) {
      const int code = random() % 100 == 0
                           ? static_cast<int>(random() % static_cast<unsigned>(clear))
                           : next_free;
      codes.push_back({code, width});
      ++next_free;
      if (next_free > (1 << width) - 1 && width < 12) ++width;
    }
    for (int i = 0; i < 20000; ++i) {
      codes.push_back(
          {static_cast<int>(random() % 4096U) == clear ? 0 : static_cast<int>(random() % 4096U),
           12});
    }
    for (Code& code : codes) {
      if (code.width == 12 && (code.value == clear || code.value == clear + 1)) code.value = 0;
    }
    codes.push_back({clear + 1, 12});
    Bytes file = Header(DistinctColours(256));
    // The screen shows rows decoded after the window has moved several times.
    AppendImage(file, -7, -1500, 1000, 2000, 0, {}, minimum, codes);
    file.push_back(0x3B);
    EXPECT_TRUE(BothShowTheSame(file)) << "minimum code size " << minimum;
  }
}

}  // namespace
}  // namespace vandrelmoor::picture_test
