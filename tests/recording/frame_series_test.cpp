// SPDX-License-Identifier: GPL-2.0-or-later
// The headless host's frame series: what the screen showed at each 1/30 s of the timeline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "tests/headless/png_read.h"
#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ReadPng;
using testing::ScratchDir;
using testing::WriteFile;

class NoKeys final : public KeySink {
 public:
  void OnKeyPress(const KeyPress&) override {}
};

struct Screen {
  std::vector<std::uint8_t> pixels;
  Palette palette{};
  ScreenMode mode;
  int width;
  int height;
  // Every pixel in entry 1, coloured (r, g, b).
  Screen(ScreenMode m, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
      : pixels(static_cast<std::size_t>(w * h), 1), mode(m), width(w), height(h) {
    palette[1] = {r, g, b};
  }
  FrameView View() const { return {mode, width, height, pixels, &palette}; }
};

std::uint64_t Inode(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(FrameSeries, EachThirtiethOfASecondShowsTheFrameInForce) {
  ScratchDir dir;
  WriteFile(dir / "keys", "key 1\n");
  std::filesystem::create_directories(dir / "frames");
  HeadlessHost host(KeyScript(::open((dir / "keys").c_str(), O_RDONLY | O_CLOEXEC), "keys"), 0, {});
  host.RecordFrames(dir / "frames");
  NoKeys keys;
  const Screen red(ScreenMode::ArenaMode, 640, 480, 63, 0, 0);
  const Screen green(ScreenMode::PictureMode, 320, 200, 0, 42, 0);

  host.Present(red.View());
  host.Wait(100'000, WaitKind::Count, keys);  // frames 0, 1, 2 (0, 33.3, 66.7 ms)
  host.Present(green.View());
  host.Wait(100'000, WaitKind::Count, keys);  // no time passes: no frame
  host.Wait(150'000, WaitKind::Sound, keys);  // frames 3 (100 ms, where the wait starts), 4
  host.Present(red.View());
  host.Wait(-1, WaitKind::KeyWait, keys);     // the key at once: no frame
  host.Wait(166'667, WaitKind::Count, keys);  // frame 5 (166.67 ms)

  struct Expected {
    int index;
    int width;
    std::array<int, 3> colour;  // 6-bit components widened as screenshots are
  };
  const Expected expected[] = {
      {0, 640, {255, 0, 0}}, {1, 640, {255, 0, 0}}, {2, 640, {255, 0, 0}},
      {3, 320, {0, 170, 0}}, {4, 320, {0, 170, 0}}, {5, 640, {255, 0, 0}},
  };
  char name[32];
  for (const Expected& e : expected) {
    std::snprintf(name, sizeof name, "frames/frame-%06d.png", e.index);
    const testing::PngImage image = ReadPng(dir / name);
    EXPECT_EQ(image.width, e.width) << name;
    if (image.width > 0) {
      EXPECT_EQ(image.At(0, 0), e.colour) << name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame-000006.png"));
  // An unchanged screen is written once and linked.
  EXPECT_EQ(Inode(dir / "frames/frame-000001.png"), Inode(dir / "frames/frame-000000.png"));
  EXPECT_EQ(Inode(dir / "frames/frame-000004.png"), Inode(dir / "frames/frame-000003.png"));
  EXPECT_NE(Inode(dir / "frames/frame-000005.png"), Inode(dir / "frames/frame-000000.png"));
}

TEST(FrameSeries, ALaterProgramOfTheRunGoesOnNumberingFromTheTimeline) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "frames");
  // A frame left from an earlier recording is replaced, and the file it is linked to kept.
  WriteFile(dir / "old.png", "old");
  std::filesystem::create_hard_link(dir / "old.png", dir / "frames/frame-000030.png");
  HandoverRecord previous;
  previous.timeline_us = 1'000'000;
  HeadlessHost host(KeyScript(), 0, {}, &previous);
  host.RecordFrames(dir / "frames");
  NoKeys keys;
  const Screen blue(ScreenMode::ArenaMode, 640, 480, 0, 0, 63);
  host.Present(blue.View());
  host.Wait(1'040'000, WaitKind::Count, keys);

  EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame-000029.png"));
  EXPECT_EQ(ReadPng(dir / "frames/frame-000030.png").At(0, 0), (std::array<int, 3>{0, 0, 255}));
  EXPECT_FALSE(std::filesystem::exists(dir / "frames/frame-000032.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "frames/frame-000031.png"));
  EXPECT_EQ(testing::ReadFile(dir / "old.png"), "old");
}

}  // namespace
}  // namespace vandrelmoor
