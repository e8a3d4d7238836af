// SPDX-License-Identifier: GPL-2.0-or-later
// A console over the test host, in a fresh current directory, with a trace to read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/trace.h"
#include "picture/picture.h"
#include "tests/support/test_host.h"
#include "tests/viewer/gif_fixtures.h"

namespace vandrelmoor::picture_test {

// Gives each test its own temporary folder and a console to show pictures on, then lets the test
// check what happened. A test writes a file with Put, runs it with Show, and looks at the
// console's pixels, the folder's contents or the trace. Questions about the trace read the file
// again each time and pick lines by their "ev" field, so they cover what has been written since
// the last NewConsole. Calling NewConsole in mid-test starts the screen and trace afresh but
// leaves the picture files in place.
class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vm-picture-XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so `pattern` holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Pictures get a subfolder so that the trace, kept in `root_`, neither shows up in
    // DirectoryListing nor is deleted by EmptyDirectory.
    dir_ = root_ / "pictures";
    std::filesystem::create_directory(dir_);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    NewConsole();
  }
  void TearDown() override {
    // The process leaves the folder before it is deleted, and later tests start from the directory
    // this one found.
    std::filesystem::current_path(old_cwd_);
    console_.reset();
    trace_.reset();
    std::filesystem::remove_all(root_);
  }

  // A fresh console (and trace) over a host whose clock starts at `clock_seconds`.
  void NewConsole(double clock_seconds = 43200.0) {
    // The console goes first because it was given the host by reference and the trace as a raw
    // pointer.
    console_.reset();
    trace_.reset();
    host_ = std::make_unique<testing::TestHost>(clock_seconds);
    std::filesystem::remove(root_ / "trace.jsonl");
    trace_ = std::make_unique<Trace>((root_ / "trace.jsonl").string(), "VANDREL");
    console_ = std::make_unique<Console>(*host_, trace_.get());
  }

  void Put(const std::string& name, const Bytes& bytes) {
    WriteFile((dir_ / name).string(), bytes);
  }
  void EmptyDirectory() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::remove_all(entry.path());
    }
  }
  std::vector<std::string> DirectoryListing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so sorting lets a test compare the list with a fixed
    // one.
    std::sort(names.begin(), names.end());
    return names;
  }

  void Show(const std::string& name, float delay = 0.0F) { ShowPicture(*console_, name, delay); }

  std::vector<std::string> TraceLines() const {
    std::ifstream in(root_ / "trace.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The value of `"field":` in `line`, without quotes.
  static std::string FieldOf(const std::string& line, const std::string& field) {
    // The quotes and colon keep "ev" from matching inside a longer name. In
    // {"ev":"picture","result":"shown"}, asking for result gives shown; an unquoted value runs up
    // to the next comma or closing brace.
    const std::string key = "\"" + field + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    std::size_t from = at + key.size();
    if (line[from] == '"') {
      const std::size_t to = line.find('"', from + 1);
      return line.substr(from + 1, to - from - 1);
    }
    const std::size_t to = line.find_first_of(",}", from);
    return line.substr(from, to - from);
  }
  std::vector<std::string> Events(const std::string& ev) const {
    std::vector<std::string> found;
    for (const std::string& line : TraceLines()) {
      if (FieldOf(line, "ev") == ev) found.push_back(line);
    }
    return found;
  }
  // The result of the last ShowPicture call ("shown", "missing" ...).
  std::string LastResult() const {
    const auto lines = Events("picture");
    // "(none)" tells a missing picture event apart from one whose result is empty.
    return lines.empty() ? std::string("(none)") : FieldOf(lines.back(), "result");
  }
  std::vector<std::string> PrintedTexts() const {
    std::vector<std::string> texts;
    for (const std::string& line : Events("text")) texts.push_back(FieldOf(line, "text"));
    return texts;
  }

  // The picture screen's 320 x 200 pixels.
  std::vector<std::uint8_t> Screen() const {
    std::vector<std::uint8_t> pixels;
    // Row by row, so pixel (x, y) is at index y * kPictureWidth + x.
    for (int y = 0; y < Console::kPictureHeight; ++y) {
      for (int x = 0; x < Console::kPictureWidth; ++x) pixels.push_back(console_->PixelAt(x, y));
    }
    return pixels;
  }

  std::filesystem::path root_;
  std::filesystem::path dir_;
  std::filesystem::path old_cwd_;
  // Members are destroyed in reverse order, so the console still goes before the trace and host it
  // uses.
  std::unique_ptr<testing::TestHost> host_;
  std::unique_ptr<Trace> trace_;
  std::unique_ptr<Console> console_;
};

// A solid image: every pixel `value`.
inline Image Solid(int left, int top, int width, int height, std::uint8_t value,
                   std::vector<Colour> local = {}) {
  Image image{left, top, width, height, false, std::move(local), {}};
  image.pixels.assign(static_cast<std::size_t>(width * height), value);
  return image;
}

// An image whose every pixel differs from its neighbours: (x * 3 + y * 7) % 251 + 1.
inline Image Pattern(int left, int top, int width, int height, bool interlaced = false) {
  Image image{left, top, width, height, interlaced, {}, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Values run from 1 to 251, never 0, so the colour table needs at least 252 entries; (10, 5)
      // gives 65 % 251 + 1 = 66. For an interlaced image y counts stored rows: the second one is
      // shown eight rows below the first if the image is that tall.
      image.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 7) % 251 + 1));
    }
  }
  return image;
}

}  // namespace vandrelmoor::picture_test
