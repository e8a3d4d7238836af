// SPDX-License-Identifier: GPL-2.0-or-later
// Clips: what our GIF encoder writes, read back by giflib, and a replay's clip, which must
// show at every moment what the headless frame series shows at the same moment.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/palette.h"
#include "hosts/clip/clip_recorder.h"
#include "hosts/clip/gif_encoder.h"
#include "tests/hardening/child.h"
#include "tests/headless/png_read.h"

namespace vandrelmoor {
namespace {

namespace fs = std::filesystem;
using hardening::Ended;
using hardening::RunToEnd;
using hardening::WorkFolder;

// A GIF as giflib reads it: each image drawn over the one before, as the clip's images
// are left in place. `frames[i]` is the RGB screen once image i is drawn.
struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
  std::vector<int> delays_cs;
  std::vector<GifImageDesc> images;
  std::vector<std::vector<std::uint8_t>> indices;
  std::vector<std::vector<gif::Colour>> colours;
};

std::optional<Decoded> Decode(const fs::path& path) {
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (file == nullptr) return std::nullopt;
  if (DGifSlurp(file) != GIF_OK) {
    DGifCloseFile(file, &error);
    return std::nullopt;
  }
  Decoded decoded;
  decoded.width = file->SWidth;
  decoded.height = file->SHeight;
  std::vector<std::uint8_t> screen(static_cast<std::size_t>(file->SWidth) * file->SHeight * 3, 0);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : file->SColorMap;
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(file, i, &control);
    decoded.delays_cs.push_back(control.DelayTime);
    decoded.images.push_back(desc);
    const auto count = static_cast<std::size_t>(desc.Width) * desc.Height;
    decoded.indices.emplace_back(image.RasterBits, image.RasterBits + count);
    std::vector<gif::Colour> colours;
    for (int c = 0; map != nullptr && c < map->ColorCount; ++c) {
      colours.push_back({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
    }
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const std::uint8_t index = image.RasterBits[static_cast<std::size_t>(y) * desc.Width + x];
        const gif::Colour colour = index < colours.size() ? colours[index] : gif::Colour{};
        const std::size_t at =
            (static_cast<std::size_t>(desc.Top + y) * file->SWidth + desc.Left + x) * 3;
        screen[at] = colour.r;
        screen[at + 1] = colour.g;
        screen[at + 2] = colour.b;
      }
    }
    decoded.colours.push_back(std::move(colours));
    decoded.frames.push_back(screen);
  }
  DGifCloseFile(file, &error);
  return decoded;
}

TEST(GifEncoder, ImagesReadBackByGiflibAsWritten) {
  // Flat and striped areas make long strings; noise over 256 colours fills the 4096-code
  // table many times over, so that the clear codes and the widening to 12 bits are met.
  struct Case {
    const char* name;
    int width;
    int height;
    int colours;
    int pattern;  // 0 flat, 1 stripes, 2 noise
  };
  const Case cases[] = {
      {"one pixel", 1, 1, 2, 0},          {"flat", 640, 480, 16, 0},
      {"stripes", 333, 77, 16, 1},        {"noise of 4", 200, 150, 4, 2},
      {"noise of 256", 640, 480, 256, 2}, {"a column", 1, 700, 256, 2},
  };
  WorkFolder work;
  std::mt19937 random(28);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width) * c.height);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      const int x = static_cast<int>(i % static_cast<std::size_t>(c.width));
      indices[i] = static_cast<std::uint8_t>(
          c.pattern == 0   ? c.colours - 1
          : c.pattern == 1 ? (x / 3) % c.colours
                           : static_cast<int>(random() % static_cast<unsigned>(c.colours)));
    }
    std::vector<gif::Colour> colours(static_cast<std::size_t>(c.colours));
    for (std::size_t i = 0; i < colours.size(); ++i) {
      colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>(i * 7)};
    }
    std::string file;
    gif::AppendHeader(file, c.width + 3, c.height + 2);
    gif::AppendImage(file, {3, 2, c.width, c.height, indices, colours, 7});
    gif::AppendImage(file, {0, 0, 1, 1, std::span(indices).first(1), colours, 1234});
    file += gif::kTrailer;
    const fs::path path = work / "case.gif";
    std::ofstream(path, std::ios::binary) << file;
    const std::optional<Decoded> decoded = Decode(path);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.width + 3);
    EXPECT_EQ(decoded->height, c.height + 2);
    ASSERT_EQ(decoded->images.size(), 2U);
    EXPECT_EQ(decoded->images[0].Left, 3);
    EXPECT_EQ(decoded->images[0].Top, 2);
    EXPECT_EQ(decoded->indices[0], indices);
    EXPECT_EQ(decoded->colours[0], colours);
    EXPECT_EQ(decoded->delays_cs, (std::vector<int>{7, 1234}));
  }
}

std::int64_t Centiseconds(std::int64_t sample) {
  return (sample * 100 + 15) / 30;
}

// The headless frame series' frame as the clip of `shape` shows it, 640 x 480 RGB: a
// picture's pixels doubled in the middle, or stretched to 4:3.
std::vector<std::uint8_t> AsClipShows(const testing::PngImage& png, ClipShape shape) {
  std::vector<std::uint8_t> rgb(640 * 480 * 3, 0);
  const int scale = std::min(640 / png.width, 480 / png.height);
  const int left = (640 - png.width * scale) / 2;
  const int top = (480 - png.height * scale) / 2;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int from_x = x * png.width / 640;
      int from_y = y * png.height / 480;
      if (shape == ClipShape::Pixels) {
        if (x < left || y < top || x >= left + png.width * scale || y >= top + png.height * scale)
          continue;
        from_x = (x - left) / scale;
        from_y = (y - top) / scale;
      }
      const auto colour = png.At(from_x, from_y);
      std::copy(colour.begin(), colour.end(), rgb.begin() + (y * 640 + x) * 3);
    }
  }
  return rgb;
}

fs::path Games() {
  return fs::path(VANDRELMOOR_SOURCE_DIR) / "tests" / "session" / "games";
}

// The won game's recording up to the third key of its second stage (84.2 s): the frame
// series of a whole game would take long to write and to read.
fs::path WonGameToItsSecondStage(const WorkFolder& work) {
  std::ifstream in(Games() / "win.rec");
  const fs::path path = work / "win-cut.rec";
  std::ofstream out(path);
  bool second = false;
  int keys = 0;
  for (std::string line; std::getline(in, line);) {
    second = second || line.starts_with("program FRAYON2 ");
    if (second && line.starts_with("k ") && ++keys == 3) break;
    out << line << '\n';
  }
  return path;
}

// The sample k / 30 s at or after `seconds`.
std::int64_t FirstSampleAt(const char* seconds) {
  const auto us = static_cast<std::int64_t>(std::stod(seconds) * 1e6 + 0.5);
  return (us * 30 + 999'999) / 1'000'000;
}

TEST(Clip, ShowsAtEveryMomentWhatTheHeadlessFrameSeriesShows) {
  // The won game's first hand-over comes at 73.05 s, between the victory pictures and
  // the second stage's arena: across it the clip goes on in the file the first program
  // left. The info screen's game shows the title picture until 9.25 s, then the menu, the
  // info picture and the menu again before it ends at 9.45 s.
  struct Case {
    const char* game;
    const char* from;
    const char* to;
    ClipShape shape;
  };
  const Case cases[] = {
      {"win", "67", "80", ClipShape::Pixels},
      {"info-exit", "8.5", "9.4", ClipShape::FourByThree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game);
    WorkFolder work;
    const fs::path frames = work / "frames";
    const fs::path clip = work / "clip.gif";
    const bool cut = std::string(c.game) == "win";
    const fs::path recording =
        cut ? WonGameToItsSecondStage(work) : Games() / (std::string(c.game) + ".rec");
    const Ended ended = RunToEnd(
        fs::path(VANDRELMOOR_GAME_DIR) / "VANDREL",
        {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_REPLAY=" + recording.string(),
         "VANDRELMOOR_FRAMES=" + frames.string(), "VANDRELMOOR_CLIP=" + clip.string(),
         std::string("VANDRELMOOR_CLIP_FROM=") + c.from, std::string("VANDRELMOOR_CLIP_TO=") + c.to,
         std::string("VANDRELMOOR_CLIP_SHAPE=") +
             (c.shape == ClipShape::Pixels ? "pixels" : "4:3")},
        VANDRELMOOR_GAME_DIR);
    // The cut recording ends where it was cut, as a key script run out.
    ASSERT_EQ(ended.exit_status, cut ? 3 : 0) << ended.stderr_text;
    EXPECT_EQ(ended.stderr_text.find("clip"), std::string::npos) << ended.stderr_text;
    const std::optional<Decoded> decoded = Decode(clip);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 640);
    EXPECT_EQ(decoded->height, 480);
    ASSERT_GT(decoded->frames.size(), 3U);
    // Image i shows from the sample its delays add up to until the next one's.
    const std::int64_t first = FirstSampleAt(c.from);
    std::int64_t sample = first;
    std::int64_t elapsed_cs = 0;
    for (std::size_t i = 0; i < decoded->frames.size(); ++i) {
      elapsed_cs += decoded->delays_cs[i];
      const std::int64_t start = sample;
      while (Centiseconds(sample) - Centiseconds(first) < elapsed_cs) ++sample;
      ASSERT_EQ(Centiseconds(sample) - Centiseconds(first), elapsed_cs) << "image " << i;
      ASSERT_GT(sample, start) << "image " << i << " lasts no sample";
      for (std::int64_t k = start; k < sample; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06lld.png", static_cast<long long>(k));
        const testing::PngImage png = testing::ReadPng((frames / name).string());
        ASSERT_GT(png.width, 0) << name;
        ASSERT_TRUE(AsClipShows(png, c.shape) == decoded->frames[i])
            << "image " << i << " is not the frame series' " << name;
      }
    }
    EXPECT_EQ(sample, FirstSampleAt(c.to)) << "the clip ends where it was asked to";
  }
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The installed command run with `options` in `cwd`, no VANDRELMOOR_ variable set: its
// exit status and standard error.
Ended RunCommand(const std::vector<std::string>& options, const fs::path& cwd) {
  const fs::path command = fs::path(VANDRELMOOR_GAME_DIR) / "vandrelmoor";
  const fs::path errors = cwd / "command-errors.txt";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!std::string_view(*entry).starts_with("VANDRELMOOR_")) environment.emplace_back(*entry);
  }
  std::vector<char*> argv{const_cast<char*>(command.c_str())};
  for (const std::string& option : options) argv.push_back(const_cast<char*>(option.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::execve(command.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Ended ended;
  ended.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ended.stderr_text = ReadBytes(errors);
  return ended;
}

TEST(Clip, TheCommandMakesItFromItsOptionsAndRefusesOptionsThatDoNotGoTogether) {
  WorkFolder work;
  const fs::path game = Games() / "info-exit.rec";
  const Ended by_variables =
      RunToEnd(fs::path(VANDRELMOOR_GAME_DIR) / "VANDREL",
               {"VANDRELMOOR_HEADLESS=1", "VANDRELMOOR_REPLAY=" + game.string(),
                "VANDRELMOOR_CLIP=" + (work / "variables.gif").string(), "VANDRELMOOR_CLIP_FROM=2",
                "VANDRELMOOR_CLIP_TO=9.3"},
               VANDRELMOOR_GAME_DIR);
  ASSERT_EQ(by_variables.exit_status, 0) << by_variables.stderr_text;
  // Relative paths are the folder's the command was started in.
  const Ended by_options =
      RunCommand({"--replay", game.string(), "--clip", "options.gif", "--from", "2", "--to", "9.3"},
                 work.Path());
  ASSERT_EQ(by_options.exit_status, 0) << by_options.stderr_text;
  EXPECT_EQ(ReadBytes(work / "options.gif"), ReadBytes(work / "variables.gif"));

  struct Refusal {
    std::vector<std::string> options;
    const char* says;
  };
  const Refusal refusals[] = {
      {{"--clip", "a.gif"}, "--clip makes a clip of a recording: --replay FILE names it"},
      {{"--replay", game.string(), "--to", "3"}, "--from, --to and --shape are a clip's"},
      {{"--replay"}, "--replay needs a value"},
      {{"--replay", game.string(), "--speed", "2"}, "unknown option --speed"},
      {{"--replay", game.string(), "--clip", "a.gif", "--from", "5", "--to", "4"},
       "the clip's end (VANDRELMOOR_CLIP_TO 4 s) does not lie after its start (5 s)"},
      {{"--replay", game.string(), "--clip", "a.gif", "--to", "soon"},
       "VANDRELMOOR_CLIP_TO \"soon\" is not seconds of the game's time"},
      {{"--replay", game.string(), "--clip", "a.gif", "--shape", "16:9"},
       "VANDRELMOOR_CLIP_SHAPE \"16:9\" is neither pixels nor 4:3"},
      {{"--replay", game.string(), "--clip", (work / "no" / "a.gif").string()},
       "cannot write the clip"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.says);
    const Ended ended = RunCommand(refusal.options, work.Path());
    EXPECT_EQ(ended.exit_status, 2);
    EXPECT_NE(ended.stderr_text.find(refusal.says), std::string::npos) << ended.stderr_text;
  }
}

TEST(Clip, StopsAtItsBoundWithAWholeFileAndSaysWhere) {
  WorkFolder work;
  const fs::path path = work / "bounded.gif";
  ClipSettings settings;
  settings.path = path.string();
  settings.max_bytes = 1'000'000;
  std::string said;
  {
    ClipRecorder clip(settings, true);
    std::mt19937 random(5);
    std::vector<std::uint8_t> pixels(320 * 200);
    Palette palette = PicturePalette();
    std::string error;
    // A new screen of noise every frame: about 64 KB an image.
    for (int k = 0; k < 30 && said.empty(); ++k) {
      for (auto& pixel : pixels) pixel = static_cast<std::uint8_t>(random());
      const FrameView frame{ScreenMode::PictureMode, 320, 200, pixels, &palette};
      if (!clip.Shown(frame, k * 1'000'000 / 30, (k + 1) * 1'000'000 / 30 + 1, error)) said = error;
    }
  }
  EXPECT_NE(said.find("bounded.gif ends at 0."), std::string::npos) << said;
  EXPECT_NE(said.find("larger than 1000000 bytes"), std::string::npos) << said;
  EXPECT_LE(fs::file_size(path), settings.max_bytes);
  const std::optional<Decoded> decoded = Decode(path);
  ASSERT_TRUE(decoded) << "the file is a whole GIF";
  EXPECT_GE(decoded->frames.size(), 2U);
}

}  // namespace
}  // namespace vandrelmoor
