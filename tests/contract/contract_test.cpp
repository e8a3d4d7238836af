// SPDX-License-Identifier: GPL-2.0-or-later
// The stage programs on the headless host as an outside checker drives them: the trace's
// every line read with its types, the run repeated byte for byte, and the key script's
// place and timing carried across a hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/stage.h"
#include "tests/game/game_run.h"
#include "tests/game/player.h"
#include "tests/game/png_image.h"
#include "tests/game/trace_log.h"

namespace vandrelmoor::game_test {
namespace {

namespace fs = std::filesystem;

// The stage programs in hand-over order, from the stage table.
std::vector<std::string> StagePrograms() {
  std::vector<std::string> programs;
  for (const StageDefinition& stage : kStages) programs.emplace_back(stage.ProgramName);
  return programs;
}

// A JSON value's kind as written: a string, an integer, or a number with a fraction or
// an exponent.
enum class Kind { String, Integer, Number };

// One flat JSON object: each field's name, kind and text (strings still escaped).
using FlatObject = std::map<std::string, std::pair<Kind, std::string>, std::less<>>;

std::optional<FlatObject> ParseFlat(std::string_view line) {
  FlatObject out;
  std::size_t i = 0;
  auto string_at = [&](std::string& text) {
    if (i >= line.size() || line[i] != '"') return false;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\') text.push_back(line[i++]);
      if (i < line.size()) text.push_back(line[i]);
    }
    return i++ < line.size();
  };
  if (line.empty() || line[i++] != '{') return std::nullopt;
  while (i < line.size() && line[i] != '}') {
    if (!out.empty() && line[i++] != ',') return std::nullopt;
    std::string name;
    if (!string_at(name) || i >= line.size() || line[i++] != ':') return std::nullopt;
    std::pair<Kind, std::string> value{Kind::String, {}};
    if (!string_at(value.second)) {
      const std::size_t start = i;
      while (i < line.size() &&
             std::string_view("-+.eE0123456789").find(line[i]) != std::string_view::npos)
        ++i;
      value.second = std::string(line.substr(start, i - start));
      if (value.second.empty()) return std::nullopt;
      value.first =
          value.second.find_first_of(".eE") == std::string::npos ? Kind::Integer : Kind::Number;
    }
    if (!out.emplace(std::move(name), std::move(value)).second) return std::nullopt;
  }
  if (i + 1 != line.size()) return std::nullopt;
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

fs::path TraceFile(const GameRun& run) {
  return run.Shot("x").parent_path().parent_path() / "trace.jsonl";
}

// The player's answers, kept as the key script they make and by program.
class RecordingDriver final : public Driver {
 public:
  explicit RecordingDriver(Player& player) : player_(player) {}
  Answer OnEvent(const TraceEvent& event) override {
    if (event.Ev() == "start") program_ = event.Program();
    Answer answer = player_.OnEvent(event);
    script_ += answer.script_lines;
    by_program_[program_] += answer.script_lines;
    return answer;
  }
  const std::string& Script() const { return script_; }
  const std::string& ScriptOf(const std::string& program) { return by_program_[program]; }

 private:
  Player& player_;
  std::string program_;
  std::string script_;
  std::map<std::string, std::string> by_program_;
};

// A whole game won from the title on, with screenshots at a few pauses.
Player WinningPlayer() {
  Player player;
  player.PressAfterPicture("VANDREL", "title.gif", {"1"});
  player.ShotAfterPicture("VANDREL", "title.gif", "title");
  player.ShotAfterPicture("FRAYON3", "win1.gif", "win");
  player.ShotAfterPicture(std::string(kStages.back().ProgramName), "end1.gif", "end");
  return player;
}

struct FieldSpec {
  std::string_view name;
  Kind kind;  // Number also admits an integer
};

const std::map<std::string, std::vector<FieldSpec>, std::less<>> kEvents = {
    {"start", {}},
    {"mode", {{"mode", Kind::String}}},
    {"text",
     {{"row", Kind::Integer},
      {"col", Kind::Integer},
      {"color", Kind::Integer},
      {"text", Kind::String}}},
    {"wait", {{"seconds", Kind::Integer}}},
    {"key", {{"key", Kind::String}}},
    {"tone", {{"hz", Kind::Integer}, {"ms", Kind::Number}}},
    {"rest", {{"ms", Kind::Number}}},
    {"picture", {{"file", Kind::String}, {"result", Kind::String}}},
    {"run", {{"target", Kind::String}}},
    {"end", {{"code", Kind::Integer}}},
    {"input-exhausted", {}},
};

// What a line must hold, whatever else it holds: its fields with their kinds, and the
// values the contract names.
std::string LineFault(const FlatObject& line) {
  auto has = [&](std::string_view name, Kind kind) {
    const auto field = line.find(name);
    return field != line.end() && (field->second.first == kind ||
                                   (kind == Kind::Number && field->second.first == Kind::Integer));
  };
  if (!has("t", Kind::Integer) || !has("program", Kind::String) || !has("ev", Kind::String)) {
    return "no integer t, program and ev";
  }
  const auto spec = kEvents.find(line.at("ev").second);
  if (spec == kEvents.end()) return "unknown ev";
  for (const FieldSpec& field : spec->second) {
    if (!has(field.name, field.kind)) return "field " + std::string(field.name);
  }
  const std::string& ev = line.at("ev").second;
  if (ev == "mode" && line.at("mode").second != "arena" && line.at("mode").second != "picture") {
    return "mode value";
  }
  static const std::vector<std::string> kResults = {"shown", "missing", "not-gif", "bad-block",
                                                    "broken"};
  if (ev == "picture" &&
      std::find(kResults.begin(), kResults.end(), line.at("result").second) == kResults.end()) {
    return "picture result";
  }
  return {};
}

TEST(ContractTrace, AWholeGameWritesEveryLineWithItsFieldsAndOneTimelineAcrossTheHandOvers) {
  const std::vector<std::string> programs = StagePrograms();
  GameRun run;
  Player player = WinningPlayer();
  RecordingDriver driver(player);
  ASSERT_EQ(run.Run("VANDREL", driver).status, 0);

  const std::string text = ReadFile(TraceFile(run));
  ASSERT_TRUE(!text.empty() && text.back() == '\n');
  const std::vector<std::string> lines = Lines(text);
  std::vector<FlatObject> trace;
  for (const std::string& line : lines) {
    auto object = ParseFlat(line);
    ASSERT_TRUE(object.has_value()) << line;
    const std::string fault = LineFault(*object);
    ASSERT_EQ(fault, "") << line;
    trace.push_back(*std::move(object));
  }

  auto value = [&](std::size_t i, std::string_view name) {
    const auto field = trace[i].find(name);
    return field != trace[i].end() ? field->second.second : std::string();
  };
  auto t = [&](std::size_t i) { return std::stoll(value(i, "t")); };
  std::vector<std::string> starts;
  std::string mode;
  for (std::size_t i = 0; i < trace.size(); ++i) {
    const std::string ev = value(i, "ev");
    SCOPED_TRACE(lines[i]);
    if (i > 0) {
      EXPECT_GE(t(i), t(i - 1)) << "virtual time never runs backwards";
    }
    if (ev == "start") {
      starts.push_back(value(i, "program"));
      mode.clear();  // a fresh console: no mode in force
      if (i == 0) {
        EXPECT_EQ(t(i), 0);
      } else {
        EXPECT_EQ(value(i - 1, "ev"), "run") << "a program starts only by hand-over";
        EXPECT_EQ(t(i), t(i - 1)) << "the timeline goes on across the hand-over";
      }
    } else {
      ASSERT_FALSE(starts.empty());
      EXPECT_EQ(value(i, "program"), starts.back());
    }
    if (ev == "mode") {
      EXPECT_NE(value(i, "mode"), mode) << "a mode line only when the mode switches";
      mode = value(i, "mode");
    }
    if (ev == "tone") {
      ASSERT_LT(i + 1, trace.size());
      EXPECT_EQ(value(i + 1, "ev"), "rest") << "every note ends with its rest";
    }
    if (ev == "rest") {
      EXPECT_EQ(value(i - 1, "ev"), "tone");
    }
    if (ev == "run") {
      const std::size_t next = starts.size();
      ASSERT_LT(next, programs.size());
      EXPECT_EQ(value(i, "target"), programs[next] + ".EXE") << "as the game names it";
    }
  }
  EXPECT_EQ(starts, programs);
  EXPECT_EQ(value(trace.size() - 1, "ev"), "end");
  EXPECT_EQ(value(trace.size() - 1, "code"), "0");
}

// The same variables and steps give the same trace and screenshots, to the byte, whether
// the steps come through a pipe that a driver writes as it reads the trace or from a file.
class ContractRepeat : public ::testing::TestWithParam<const char*> {};

TEST_P(ContractRepeat, APipedGameAndItsStepsFromAFileLeaveTheSameBytes) {
  GameRun piped;
  piped.SetClock(GetParam());
  Player player = WinningPlayer();
  RecordingDriver driver(player);
  ASSERT_EQ(piped.Run("VANDREL", driver).status, 0);

  GameRun from_file;
  from_file.SetClock(GetParam());
  ASSERT_EQ(from_file.Run("VANDREL", driver.Script()).status, 0);

  const std::string trace = ReadFile(TraceFile(piped));
  EXPECT_FALSE(trace.empty());
  EXPECT_TRUE(trace == ReadFile(TraceFile(from_file))) << "the traces differ";
  const auto shots = Files(piped.Shot("x").parent_path());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : shots) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"end.png", "final.png", "title.png", "win.png"}));
  EXPECT_TRUE(shots == Files(from_file.Shot("x").parent_path())) << "the screenshots differ";
}

INSTANTIATE_TEST_SUITE_P(Clocks, ContractRepeat, ::testing::Values("43200", "86399.9"),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("Noon")
                                                  : std::string("JustBeforeMidnight");
                         });

// An `after` step that comes up after stage 1's last step is timed from that step, in the
// next program; the script then runs out there, which ends the run with its final shot.
TEST(ContractHandover, AnAfterStepCountsFromThePreviousProgramsLastStep) {
  GameRun piped;
  Player player = WinningPlayer();
  RecordingDriver driver(player);
  ASSERT_EQ(piped.Run("VANDREL", driver).status, 0);

  GameRun run;
  const RunResult result = run.Run("VANDREL", driver.ScriptOf("VANDREL") + "after 20 key Shift\n");
  EXPECT_EQ(result.status, 3);
  const auto keys = EventsOf(result.trace, "key");
  ASSERT_GE(keys.size(), 2U);
  const TraceEvent& last = keys[keys.size() - 2];
  EXPECT_EQ(last.Program(), "VANDREL");
  EXPECT_EQ(keys.back().Program(), "FRAYON2");
  EXPECT_EQ(keys.back().Str("key"), "Shift");
  EXPECT_EQ(keys.back().Int("t"), last.Int("t") + 20);

  ASSERT_GE(result.trace.size(), 2U);
  const TraceEvent& exhausted = result.trace[result.trace.size() - 2];
  EXPECT_EQ(exhausted.Program(), "FRAYON2");
  EXPECT_EQ(exhausted.Ev(), "input-exhausted");
  EXPECT_EQ(result.trace.back().Ev(), "end");
  EXPECT_EQ(result.trace.back().Int("code"), 3);
  const auto final_shot = ReadPng(run.Shot("final"));
  ASSERT_TRUE(final_shot.has_value());
  EXPECT_EQ(final_shot->width, 640);
  EXPECT_EQ(final_shot->height, 480);
}

}  // namespace
}  // namespace vandrelmoor::game_test
