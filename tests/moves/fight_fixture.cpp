// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/moves/fight_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/font_cp437.h"

namespace vandrelmoor::moves_test {
namespace {

// Gives the move tests a stage program that draws on an in-process host and writes a trace file.
// The constructor opens the trace at a fresh temporary path, sets the fight's points, draws the
// arena and places a mark. A test then changes the fight or plays a move and reads the outcome in
// two ways: Prints() parses the text events after the mark, while ScreenText() and SpriteWhole()
// compare pixels.
std::string NewTracePath() {
  std::string path = (std::filesystem::temp_directory_path() / "vm-moves-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

// Neighbouring pixels differ in colour, so a shifted or partly restored sprite does not match.
// With 3 and 4, pixel (1, 1) gets 3 + 3 % 4 = 6. Pixels are stored row by row, the order
// SpriteWhole() indexes them in.
SpriteImage Pattern(int first_colour, int colours) {
  SpriteImage image{kSpriteSize, kSpriteSize, {}};
  for (int y = 0; y < kSpriteSize; ++y) {
    for (int x = 0; x < kSpriteSize; ++x) {
      image.pixels.push_back(static_cast<std::uint8_t>(first_colour + (x + 2 * y) % colours));
    }
  }
  return image;
}

// The value of `"name":` in a flat JSON line: a number, or a string with its escapes undone.
std::string Field(const std::string& line, std::string_view name) {
  const std::string key = "\"" + std::string(name) + "\":";
  std::size_t pos = line.find(key);
  if (pos == std::string::npos) return {};
  pos += key.size();
  std::string value;
  if (line[pos] != '"') {
    while (pos < line.size() && line[pos] != ',' && line[pos] != '}') value += line[pos++];
    return value;
  }
  for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
    if (line[pos] != '\\') {
      value += line[pos];
    } else if (line[++pos] == 'u') {
      // The four hex digits after the u become one byte, so this suits escapes up to 00FF. The
      // loop's own step then passes the last digit.
      value += static_cast<char>(std::stoi(line.substr(pos + 1, 4), nullptr, 16));
      pos += 4;
    } else {
      value += line[pos];
    }
  }
  return value;
}

}  // namespace

std::string Utf8(std::string_view cp437) {
  return Cp437ToUtf8(cp437);
}

FightFixture::FightFixture(int stage_number, double clock_seconds)
    : trace_path_(NewTracePath()),
      host(clock_seconds),
      trace(trace_path_, "TEST"),
      console(host, &trace),
      program{console, kStages[static_cast<std::size_t>(stage_number - 1)]} {
  const StageDefinition& stage = program.stage;
  program.fight = {stage.StartWarriorHP, stage.StartWarriorMP, stage.StartEnemyHP,
                   stage.StartEnemyMP, 30000};
  program.WarriorSprite = Pattern(3, 4);  // colours 3 to 6
  program.EnemySprite = Pattern(11, 3);   // colours 11 to 13
  DrawArena(program);
  DrawStatus(program);
  // Placed after the drawing, so that the arena's and the panel's prints and time are not counted
  // as a move's.
  Mark();
}

FightFixture::~FightFixture() {
  std::filesystem::remove(trace_path_);
}

void FightFixture::Mark() {
  std::ifstream in(trace_path_);
  mark_lines_ = 0;
  for (std::string line; std::getline(in, line);) ++mark_lines_;
  mark_us_ = console.TimelineUs();
}

std::vector<Printed> FightFixture::Prints() const {
  std::ifstream in(trace_path_);
  std::vector<Printed> prints;
  std::size_t index = 0;
  for (std::string line; std::getline(in, line); ++index) {
    if (index < mark_lines_ || Field(line, "ev") != "text") continue;
    prints.push_back({std::atoi(Field(line, "row").c_str()), std::atoi(Field(line, "col").c_str()),
                      std::atoi(Field(line, "color").c_str()), Field(line, "text")});
  }
  return prints;
}

std::string FightFixture::ScreenText(int row, int column, int length) const {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    std::array<std::uint8_t, 16> bits{};
    for (int dy = 0; dy < 16; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        // Rows and columns count from 1 and a cell is 8 by 16 pixels: row 25, column 3 starts at x
        // 16, y 384. Any colour but 0 counts as ink, so text is read whatever its colour.
        if (console.PixelAt((c - 1) * 8 + dx, (row - 1) * 16 + dy) != 0) {
          bits[static_cast<std::size_t>(dy)] |= static_cast<std::uint8_t>(0x80 >> dx);
        }
      }
    }
    // From the blank on, so that printable ASCII wins where glyphs look alike and an
    // empty cell reads as a blank; '\0' when no glyph matches.
    char found = '\0';
    for (int i = 0; i < 256; ++i) {
      const auto code = static_cast<std::size_t>((i + ' ') % 256);
      if (kFont8x16[code] == bits) {
        found = static_cast<char>(code);
        break;
      }
    }
    text += found;
  }
  return text;
}

bool FightFixture::SpriteWhole(int x, int y, const SpriteImage& image) const {
  for (int dy = 0; dy < image.height; ++dy) {
    for (int dx = 0; dx < image.width; ++dx) {
      if (console.PixelAt(x + dx, y + dy) !=
          image.pixels[static_cast<std::size_t>(dy * image.width + dx)]) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace vandrelmoor::moves_test
