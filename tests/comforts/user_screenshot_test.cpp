// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/user_screenshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/headless/png_read.h"
#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ReadFile;
using testing::ReadPng;
using testing::ScratchDir;
using testing::WriteFile;

// Sets or unsets a variable for the life of the object.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string at once, because the pointer from getenv may stop
    // being valid when the variable is set or unset.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that was not set before is unset again rather than left empty, which getenv would
  // report as set.
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly over a value set since.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object. The callers here pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The variable is taken first if it holds an absolute path, then the entry in user-dirs.dirs, and
// last the Pictures folder under home.
TEST(PicturesFolder, AsTheXdgUserDirectoriesNameIt) {
  ScratchDir dir;
  const std::string home = dir / "home";
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::optional<std::string> user_dirs;  // the file's text; nothing: no file
    std::string expected;
  };
  // In the absolute case the commented-out entry is passed over and the indented one counts. An
  // entry naming just the home folder means switched off and falls back to Pictures, as a relative
  // path does.
  const Case cases[] = {
      {"the variable", "/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/shots"},
      {"the file, under home", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       home + "/Bilder"},
      {"the file, absolute", std::nullopt,
       "# XDG_PICTURES_DIR=\"$HOME/no\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "  XDG_PICTURES_DIR=\"/media/pictures\"\n",
       "/media/pictures"},
      {"a relative variable is no folder", "pictures", "XDG_PICTURES_DIR=\"$HOME/Images\"\n",
       home + "/Images"},
      {"switched off in the file", std::nullopt, "XDG_PICTURES_DIR=\"$HOME/\"\n",
       home + "/Pictures"},
      {"a relative path in the file", std::nullopt, "XDG_PICTURES_DIR=\"Images\"\n",
       home + "/Pictures"},
      {"no file", std::nullopt, std::nullopt, home + "/Pictures"},
  };
  // HOME and XDG_CONFIG_HOME point into the scratch folder, so the settings of whoever runs the
  // test cannot affect the results. Both stay in force for the second loop as well.
  ScopedVariable home_variable("HOME", home);
  ScopedVariable config("XDG_CONFIG_HOME", dir / "config");
  std::filesystem::create_directories(dir / "config");
  for (const Case& c : cases) {
    ScopedVariable pictures("XDG_PICTURES_DIR", c.variable);
    // Clears the previous case's file, without which the case that has no file would read a stale
    // one. Removing a file that is absent is no error.
    std::filesystem::remove(dir / "config/user-dirs.dirs");
    if (c.user_dirs) WriteFile(dir / "config/user-dirs.dirs", *c.user_dirs);
    EXPECT_EQ(PicturesFolder(), c.expected) << c.name;
  }
  // What is no small regular file is passed over with one line, and never waited for.
  const std::filesystem::path file = dir / "config/user-dirs.dirs";
  // Opening a FIFO to read normally blocks until a writer comes, and /dev/zero has no end, so a
  // plain read of either would hang the test. The last file is a regular one but holds 1 << 20
  // bytes, 1 MiB.
  for (const auto& [what, make] : std::vector<std::pair<const char*, std::function<void()>>>{
           {"a FIFO", [&file] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
           {"a link to /dev/zero", [&file] { std::filesystem::create_symlink("/dev/zero", file); }},
           {"a huge file", [&file] { WriteFile(file, std::string(1 << 20, '#')); }}}) {
    SCOPED_TRACE(what);
    ScopedVariable pictures("XDG_PICTURES_DIR", std::nullopt);
    // Removes a link itself and not what it points to.
    std::filesystem::remove(file);
    make();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PicturesFolder(), home + "/Pictures");
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(said.starts_with("vandrelmoor: " + file.string() + " is ignored: ")) << said;
    // One newline in all: the message is a single line and is not repeated.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

struct Screen {
  std::vector<std::uint8_t> pixels;
  Palette palette{};
  FrameView View(ScreenMode mode, int width, int height) const {
    return {mode, width, height, pixels, &palette};
  }
};

// Takes an arena shot and then a picture shot into the same folder, checking the file names first
// and then the pixels of both picture files.
TEST(SaveScreenshot, NumberedNeverOverAFileAndFourThirdsForPictures) {
  ScratchDir dir;
  const std::string folder = dir / "a/b";  // made on the way
  Screen screen;
  // The buffer is big enough for the arena, and the 320 x 200 view uses its first 64000 entries.
  // Index 320 * 199 + 319 = 63999 is that view's last pixel.
  screen.pixels.assign(640 * 480, 0);
  screen.pixels[0] = 1;                // (0, 0)
  screen.pixels[320 * 199 + 319] = 2;  // the picture's last pixel
  // Palette levels run from 0 to 63 and come out in the PNG as 0 to 255: 63 gives 255 and 42 gives
  // 42 * 255 / 63 = 170.
  screen.palette[1] = {63, 0, 0};
  screen.palette[2] = {0, 0, 42};
  std::string error;

  const std::vector<std::string> first =
      SaveScreenshot(screen.View(ScreenMode::ArenaMode, 640, 480), folder, error);
  // The arena's 640 x 480 is 4:3 already, so a single file is written.
  EXPECT_EQ(first, (std::vector<std::string>{folder + "/vandrelmoor-0001.png"})) << error;
  EXPECT_EQ(ReadPng(folder + "/vandrelmoor-0001.png").width, 640);

  // A file of the next number is there already: it is kept, and the next free one is used.
  WriteFile(folder + "/vandrelmoor-0002.png", "someone else's");
  const std::vector<std::string> second =
      SaveScreenshot(screen.View(ScreenMode::PictureMode, 320, 200), folder, error);
  ASSERT_EQ(second, (std::vector<std::string>{folder + "/vandrelmoor-0003.png",
                                              folder + "/vandrelmoor-0003-4x3.png"}))
      << error;
  EXPECT_EQ(ReadFile(folder + "/vandrelmoor-0002.png"), "someone else's");

  const testing::PngImage own = ReadPng(second[0]);
  EXPECT_EQ(own.width, 320);
  EXPECT_EQ(own.height, 200);
  EXPECT_EQ(own.At(0, 0), (std::array<int, 3>{255, 0, 0}));
  // Each pixel as a 5 x 6 block: 1600 x 1200 is 4:3.
  const testing::PngImage shaped = ReadPng(second[1]);
  ASSERT_EQ(shaped.width, 1600);
  ASSERT_EQ(shaped.height, 1200);
  // (4, 5) is the last pixel of the first 5 x 6 block; (5, 0) and (0, 6) are the first ones past
  // it to the right and below.
  EXPECT_EQ(shaped.At(4, 5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(shaped.At(5, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(shaped.At(0, 6), (std::array<int, 3>{0, 0, 0}));
  // The last block starts at 319 * 5 = 1595 and 199 * 6 = 1194. One pixel up and to the left
  // belongs to another block.
  EXPECT_EQ(shaped.At(1595, 1194), (std::array<int, 3>{0, 0, 170}));
  EXPECT_EQ(shaped.At(1594, 1193), (std::array<int, 3>{0, 0, 0}));
}

// The next shot takes the number after the highest one present, not the first gap, so
// that the numbers keep the order the shots were taken in.
TEST(SaveScreenshot, NumberedAfterTheHighestNumberPresent) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
    const char* next;
  };
  // A 4x3 copy counts towards the highest number even without its plain file. Another extension,
  // prefix or ending, or a missing number, does not count, so the last case goes on from 2 to 3.
  const Case cases[] = {
      {"an empty folder", {}, "vandrelmoor-0001.png"},
      {"a gap below the highest",
       {"vandrelmoor-0001.png", "vandrelmoor-0007.png"},
       "vandrelmoor-0008.png"},
      {"only a four-thirds copy left", {"vandrelmoor-0004-4x3.png"}, "vandrelmoor-0005.png"},
      {"more digits than four", {"vandrelmoor-12345.png"}, "vandrelmoor-12346.png"},
      {"names that are not shots",
       {"vandrelmoor-0009.jpg", "vandrelmoor-0010x.png", "other-0011.png", "vandrelmoor-.png",
        "vandrelmoor-0002.png"},
       "vandrelmoor-0003.png"},
  };
  Screen screen;
  screen.pixels.assign(640 * 480, 0);
  for (const Case& c : cases) {
    // A new folder for each case, since files left from an earlier one would raise the next
    // number.
    ScratchDir dir;
    const std::string folder = dir / "shots";
    std::filesystem::create_directories(folder);
    for (const std::string& name : c.present) WriteFile(folder + "/" + name, "kept");
    std::string error;
    const std::vector<std::string> written =
        SaveScreenshot(screen.View(ScreenMode::ArenaMode, 640, 480), folder, error);
    EXPECT_EQ(written, (std::vector<std::string>{folder + "/" + c.next})) << c.what << error;
    for (const std::string& name : c.present) {
      EXPECT_EQ(ReadFile(folder + "/" + name), "kept") << c.what << ": " << name;
    }
  }
}

// Failure is reported by an empty list together with a text in error.
TEST(SaveScreenshot, AFolderThatCannotBeMadeWritesNothing) {
  ScratchDir dir;
  // A regular file stands where a parent folder would be needed, so file/shots cannot be created.
  // The other path fails for being relative.
  WriteFile(dir / "file", "");
  Screen screen;
  screen.pixels.assign(640 * 480, 0);
  std::string error;
  for (const std::string& folder : {dir / "file/shots", std::string("relative/shots")}) {
    // Without this the message from the first folder would satisfy the check for the second.
    error.clear();
    EXPECT_TRUE(SaveScreenshot(screen.View(ScreenMode::ArenaMode, 640, 480), folder, error).empty())
        << folder;
    EXPECT_FALSE(error.empty()) << folder;
  }
}

}  // namespace
}  // namespace vandrelmoor
