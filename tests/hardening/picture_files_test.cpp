// SPDX-License-Identifier: GPL-2.0-or-later
// Picture files as a hostile machine may leave them: not files at all, unreadable, far too
// big, or cut off anywhere. The viewer reports or stops, never hangs, never reads a huge
// file whole, and draws nothing that the whole picture would not have drawn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "picture/picture.h"
#include "tests/hardening/child.h"
#include "tests/support/test_host.h"

namespace vandrelmoor::hardening {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kGigabyte = std::int64_t{1} << 30;
// A string of the 4096-entry table, with the pixel a new code adds to it.
constexpr std::size_t kLongestString = 4097;

struct Shown {
  std::vector<std::uint8_t> pixels;  // PictureMode's 320 x 200, or empty when not in it
  Palette palette{};
};

// A console of its own on the in-process host, the viewer called once on `path`.
Shown ShowOnce(const fs::path& path) {
  testing::TestHost host;
  Console console(host, nullptr);
  ShowPicture(console, path.string(), 0.0F);
  Shown shown;
  if (console.Mode() == ScreenMode::PictureMode) {
    for (int y = 0; y < Console::kPictureHeight; ++y) {
      for (int x = 0; x < Console::kPictureWidth; ++x)
        shown.pixels.push_back(console.PixelAt(x, y));
    }
  }
  shown.palette = console.CurrentPalette();
  return shown;
}

// Whether the viewer printed "File Not Found" for `path`: the text's ink on the first row
// of the screen in force (the arena's text colour 15 on black).
bool ReportsNotFound(const fs::path& path) {
  testing::TestHost host;
  Console console(host, nullptr);
  console.SetScreenMode(ScreenMode::ArenaMode);
  ShowPicture(console, path.string(), 0.0F);
  // "File Not Found" is 14 characters: the cursor stands on row 2 after its line end, and
  // the mode did not change.
  bool inked = false;
  for (int y = 0; y < 16 && !inked; ++y) {
    for (int x = 0; x < 14 * 8 && !inked; ++x) inked = console.PixelAt(x, y) != 0;
  }
  return console.Mode() == ScreenMode::ArenaMode && console.CursorRow() == 2 && inked;
}

// Bytes this process has read through read(2) and its kin so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

std::vector<char> Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs `check` in a child that gave up root, for what root may do regardless of modes, in
// the folder `cwd` (entered as root: the folders above it may be closed to nobody, so the
// check names its files relative to it). Returns the child's exit status (0: it held).
int AsNobody(const fs::path& cwd, const std::function<bool()>& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

class HostilePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The children that give up root must reach the files.
    fs::permissions(work_.Path(), fs::perms::all, fs::perm_options::replace);
  }
  WorkFolder work_;
};

TEST_F(HostilePictureTest, WhatIsNoFileIsNotFoundAndNeverBlocks) {
  const fs::path directory = work_ / "dir.gif";
  fs::create_directory(directory);
  const fs::path fifo = work_ / "fifo.gif";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // opening it for reading would wait for a writer
  const fs::path empty = work_ / "empty.gif";
  Write(empty, {});
  for (const fs::path& path : {directory, fifo, empty, work_ / "absent.gif"}) {
    EXPECT_TRUE(ReportsNotFound(path)) << path;
  }
  EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO is left as it was";
}

TEST_F(HostilePictureTest, AnUnreadableFileIsNotFound) {
  const fs::path locked = work_ / "locked.gif";
  fs::copy_file(fs::path(VANDRELMOOR_GAME_DIR) / "title.gif", locked);
  fs::permissions(locked, fs::perms::none, fs::perm_options::replace);
  if (geteuid() == 0) {
    // Root reads a file of mode 000 anyway; the player who cannot is played by nobody.
    EXPECT_EQ(AsNobody(work_.Path(), [] { return ReportsNotFound("locked.gif"); }), 0);
  } else {
    EXPECT_TRUE(ReportsNotFound(locked));
  }
}

TEST_F(HostilePictureTest, AHugeFileIsNotReadWhole) {
  // Without the kernel's count of the bytes read every comparison below would be 0 < 1 MB.
  if (BytesRead() < 0) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
  // Sparse: a gigabyte on paper, nothing on the disk.
  const fs::path zeros = work_ / "zeros.gif";
  { std::ofstream touch(zeros); }
  fs::resize_file(zeros, kGigabyte);
  const fs::path picture_then_hole = work_ / "picture.gif";
  fs::copy_file(fs::path(VANDRELMOOR_GAME_DIR) / "title.gif", picture_then_hole);
  fs::resize_file(picture_then_hole, kGigabyte);

  const long long before_zeros = BytesRead();
  EXPECT_TRUE(ReportsNotFound(zeros)) << "its first sixteen bytes are zero";
  const long long after_zeros = BytesRead();
  EXPECT_LT(after_zeros - before_zeros, 1 << 20);

  const Shown whole = ShowOnce(fs::path(VANDRELMOOR_GAME_DIR) / "title.gif");
  const long long before_picture = BytesRead();
  const Shown shown = ShowOnce(picture_then_hole);
  const long long after_picture = BytesRead();
  EXPECT_EQ(shown.pixels, whole.pixels) << "the trailer ends the file for the viewer";
  EXPECT_LT(after_picture - before_picture,
            static_cast<long long>(fs::file_size(fs::path(VANDRELMOOR_GAME_DIR) / "title.gif")) +
                (1 << 20));
}

TEST_F(HostilePictureTest, AFileLargerThanAnyDosDiskHeldIsNotFound) {
  // FAT's sizes are 32 bits: a picture of 4 GiB or more never reached the viewer on DOS.
  // The same picture with a hole up to the largest size a DOS file can have is shown.
  const fs::path title = fs::path(VANDRELMOOR_GAME_DIR) / "title.gif";
  const fs::path largest = work_ / "largest.gif";
  fs::copy_file(title, largest);
  fs::resize_file(largest, 0xFFFF'FFFFull);
  const fs::path too_large = work_ / "too-large.gif";
  fs::copy_file(title, too_large);
  fs::resize_file(too_large, 0x1'0000'0000ull);
  if (BytesRead() < 0) GTEST_SKIP() << "no /proc/self/io to count the bytes read";

  const long long before = BytesRead();
  EXPECT_TRUE(ReportsNotFound(too_large));
  EXPECT_LT(BytesRead() - before, 1 << 20) << "refused before it is read";
  EXPECT_EQ(ShowOnce(largest).pixels, ShowOnce(title).pixels);
}

// Where each image's data ends (just past its zero-length sub-block), by walking the
// blocks of a well-formed file.
std::vector<std::size_t> ImageEnds(const std::vector<char>& file) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(file.at(at)); };
  const auto skip_table = [&](std::size_t& at, std::uint8_t flags) {
    if (flags & 0x80) at += 3 * (std::size_t{2} << (flags & 7));
  };
  const auto skip_sub_blocks = [&](std::size_t& at) {
    while (byte(at) != 0) at += byte(at) + 1u;
    ++at;
  };
  std::vector<std::size_t> ends;
  std::size_t at = 13;
  skip_table(at, byte(10));
  while (at < file.size()) {
    const std::uint8_t block = byte(at++);
    if (block == 0x21) {
      ++at;
      skip_sub_blocks(at);
    } else if (block == 0x2C) {
      const std::uint8_t flags = byte(at + 8);
      at += 9;
      skip_table(at, flags);
      ++at;  // minimum code size
      skip_sub_blocks(at);
      ends.push_back(at);
    } else {
      break;
    }
  }
  return ends;
}

TEST_F(HostilePictureTest, APictureCutOffAnywhereDrawsOnlyWhatTheWholeOneDraws) {
  // One image interlaced, one not, and two images where the second covers the first.
  for (const char* name : {"win1.gif", "lose1.gif", "title.gif"}) {
    const fs::path source = fs::path(VANDRELMOOR_GAME_DIR) / name;
    const std::vector<char> bytes = Contents(source);
    ASSERT_GT(bytes.size(), 800u) << name;
    const Shown whole = ShowOnce(source);
    ASSERT_FALSE(whole.pixels.empty()) << name;
    // The screen after each image: a later image may paint over an earlier one.
    std::vector<Shown> after_image;
    for (const std::size_t end : ImageEnds(bytes)) {
      std::vector<char> prefix(bytes.begin(), bytes.begin() + static_cast<long>(end));
      prefix.push_back(0x3B);
      Write(work_ / "prefix.gif", prefix);
      after_image.push_back(ShowOnce(work_ / "prefix.gif"));
    }
    ASSERT_FALSE(after_image.empty()) << name;

    // Every cut inside the header, the colour table and the first sub-blocks, then cuts
    // spread over the image data, and the last bytes one by one.
    std::vector<std::size_t> cuts;
    for (std::size_t n = 0; n < 800; ++n) cuts.push_back(n);
    for (std::size_t n = 800; n + 16 < bytes.size(); n += bytes.size() / 97 + 1) cuts.push_back(n);
    for (std::size_t n = bytes.size() - 16; n < bytes.size(); ++n) cuts.push_back(n);

    const fs::path cut_file = work_ / "cut.gif";
    for (const std::size_t cut : cuts) {
      Write(cut_file, std::vector<char>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
      const Shown shown = ShowOnce(cut_file);
      if (shown.pixels.empty()) continue;  // stopped before the first image
      // Pixels arrive in the file's order: a cut-off picture shows, at every pixel, what
      // one of its images put there, or colour 0 where nothing has been drawn yet. The
      // one code the cut splits is read with zeros for its missing bits and may stand for
      // any string of the table: at most that many pixels go astray.
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < shown.pixels.size(); ++i) {
        bool drawn_by_an_image = shown.pixels[i] == 0;
        for (const Shown& state : after_image) {
          drawn_by_an_image = drawn_by_an_image || shown.pixels[i] == state.pixels[i];
        }
        if (!drawn_by_an_image) ++wrong;
      }
      EXPECT_LE(wrong, kLongestString) << name << " cut after " << cut << " bytes";
    }
  }
}

}  // namespace
}  // namespace vandrelmoor::hardening
