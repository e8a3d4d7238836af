// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/engine/stage_run.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace vandrelmoor::testing {
namespace {

namespace fs = std::filesystem;

// A flat JSON object of strings and numbers, as the trace writes it.
TraceLine ParseLine(std::string_view line) {
  // One cursor, at, moves through the line and is shared with read_string: find jumps to the next
  // key's opening quote, then a colon and a value must follow. {"ev":"text","row":19} gives ev =
  // text and row = 19, both kept as strings.
  TraceLine parsed;
  std::size_t at = 0;
  // Expects the cursor on an opening quote and leaves it just past the closing one.
  auto read_string = [&line, &at]() {
    std::string out;
    ++at;  // the opening quote
    while (at < line.size() && line[at] != '"') {
      if (line[at] == '\\' && at + 1 < line.size()) {
        ++at;
        if (line[at] == 'u' && at + 4 < line.size()) {
          out += static_cast<char>(std::stoi(std::string(line.substr(at + 1, 4)), nullptr, 16));
          // Stops on the last of the four hex digits; the common step below moves past it.
          at += 4;
        } else {
          out += line[at];
        }
      } else {
        out += line[at];
      }
      ++at;
    }
    ++at;  // the closing quote
    return out;
  };
  while ((at = line.find('"', at)) != std::string_view::npos) {
    const std::string key = read_string();
    if (at >= line.size() || line[at] != ':') break;
    ++at;
    if (at < line.size() && line[at] == '"') {
      parsed.fields[key] = read_string();
    } else {
      // A number runs up to the next comma or brace. If neither follows, the rest of the line is
      // taken and the outer search then ends.
      const std::size_t end = line.find_first_of(",}", at);
      parsed.fields[key] = std::string(line.substr(at, end - at));
      at = end;
    }
  }
  return parsed;
}

// A folder of the running test's own, so that tests may run side by side.
fs::path FreshWorkFolder(std::string_view program) {
  // Null when no test is running; the name then holds only the process id and the program.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "stage_run_" + std::to_string(::getpid()) + "_" + std::string(program);
  if (test != nullptr) name += std::string("_") + test->test_suite_name() + "_" + test->name();
  for (char& c : name) {
    // Names of parameterised tests contain slashes, which would otherwise make nested folders.
    if (c == '/') c = '_';
  }
  const fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

StageRun RunStageProgramHeadless(std::string_view program, std::string_view script) {
  const fs::path work = FreshWorkFolder(program);
  const fs::path script_path = work / "keys.txt";
  const fs::path trace_path = work / "trace.jsonl";
  StageRun run;
  // The StageRun owns the folder and deletes it when destroyed, so its shots can be read only
  // while it lives.
  run.work = work;
  run.shots = work / "shots";
  // The temporary stream closes at the end of this statement, so the script is written out before
  // the child starts.
  std::ofstream(script_path) << script;

  const fs::path game = VANDRELMOOR_GAME_DIR;
  const pid_t child = ::fork();
  if (child == 0) {
    // _exit skips the exit handlers and stdio buffers copied from the test process. 126 reports a
    // failed chdir and 127, below, a failed exec.
    if (::chdir(game.c_str()) != 0) ::_exit(126);
    ::setenv("VANDRELMOOR_HEADLESS", "1", 1);
    ::setenv("VANDRELMOOR_CLOCK", "43200", 1);
    ::setenv("VANDRELMOOR_INPUT", script_path.c_str(), 1);
    ::setenv("VANDRELMOOR_TRACE", trace_path.c_str(), 1);
    ::setenv("VANDRELMOOR_SHOTS", run.shots.c_str(), 1);
    const std::string path = (game / program).string();
    ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // Waiting first means the program has finished before its trace is read. A failed fork or a
  // death by signal leaves the status at -1.
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  std::ifstream trace(trace_path);
  // A trace that cannot be opened yields no lines, so callers check for an empty trace before
  // using front or back.
  for (std::string line; std::getline(trace, line);) run.trace.push_back(ParseLine(line));
  return run;
}

std::vector<std::uint8_t> ReadArenaShot(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  // Set between the two read calls, this makes libpng convert the file to three bytes per pixel,
  // whatever its own format.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) return {};
  // The loop below relies on this size: it reads 3 x 640 x 480 = 921600 bytes.
  if (image.width != 640 || image.height != 480) return {};

  // The 16 colours' 6-bit components 0, 21, 42 and 63 become 0, 85, 170 and 255.
  static constexpr std::array<std::array<std::uint8_t, 3>, 16> kColours = {{
      {0, 0, 0},
      {0, 0, 170},
      {0, 170, 0},
      {0, 170, 170},
      {170, 0, 0},
      {170, 0, 170},
      {170, 85, 0},
      {170, 170, 170},
      {85, 85, 85},
      {85, 85, 255},
      {85, 255, 85},
      {85, 255, 255},
      {255, 85, 85},
      {255, 85, 255},
      {255, 255, 85},
      {255, 255, 255},
  }};
  std::vector<std::uint8_t> indices(640 * 480);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::array<std::uint8_t, 3> pixel = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    std::size_t index = 0;
    while (index < kColours.size() && kColours[index] != pixel) ++index;
    // The match is exact, and one unknown colour rejects the whole shot. For example, (255, 85,
    // 85) gives index 12, while (254, 85, 85) gives an empty result.
    if (index == kColours.size()) return {};
    indices[i] = static_cast<std::uint8_t>(index);
  }
  return indices;
}

}  // namespace vandrelmoor::testing
