// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ReadFile;
using testing::ReadLines;
using testing::ScratchDir;
using testing::WriteFile;

using Variables = std::map<std::string, std::string>;

struct Finished {
  int status = -1;
  std::string stderr_text;
};

// Starts the probe with only the given VANDRELMOOR_ variables, its standard error into
// `dir`/stderr.
pid_t StartProbe(const ScratchDir& dir, Variables variables) {
  variables["VANDRELMOOR_HEADLESS"] = "1";
  const std::string err_path = dir / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const char* name : {"VANDRELMOOR_HEADLESS", "VANDRELMOOR_CLOCK", "VANDRELMOOR_INPUT",
                             "VANDRELMOOR_TRACE", "VANDRELMOOR_SHOTS", "VANDRELMOOR_HANDOVER"}) {
      ::unsetenv(name);
    }
    // "{pid}" stands for the process id, which the exec below keeps.
    for (auto [name, value] : variables) {
      for (std::size_t at; (at = value.find("{pid}")) != std::string::npos;) {
        value.replace(at, 5, std::to_string(::getpid()));
      }
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    char* argv[] = {const_cast<char*>(HEADLESS_PROBE), nullptr};
    ::execv(HEADLESS_PROBE, argv);
    ::_exit(127);
  }
  return pid;
}

// Runs the probe to its end (see StartProbe); `feed`, when set, is written into the named
// pipe `fifo` once the probe runs.
Finished RunProbe(const ScratchDir& dir, const Variables& variables, const std::string& fifo = {},
                  const std::string& feed = {}) {
  const pid_t pid = StartProbe(dir, variables);
  if (!fifo.empty()) {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t written = ::write(fd, feed.data(), feed.size());
      ::close(fd);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir / "stderr")};
}

// The trace as "ev detail" words, in order, to compare with a run's expected story.
std::vector<std::string> Story(const std::string& trace_path) {
  std::vector<std::string> story;
  auto field = [](const std::string& line, const std::string& name) {
    const std::size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return std::string();
    std::size_t start = at + name.size() + 3;
    std::size_t end = line.find_first_of(",}", start);
    if (line[start] == '"') end = line.find('"', ++start);
    return line.substr(start, end - start);
  };
  for (const std::string& line : ReadLines(trace_path)) {
    const std::string ev = field(line, "ev");
    std::string detail = ev == "key"    ? field(line, "key")
                         : ev == "text" ? field(line, "text")
                         : ev == "end"  ? field(line, "code")
                         : ev == "run"  ? field(line, "target")
                                        : "";
    story.push_back(detail.empty() ? ev : ev + " " + detail);
  }
  return story;
}

const std::vector<std::string> kHandedOverStory = {
    "start", "mode", "wait", "key a", "text got a", "wait", "key n", "text got n", "key z",
    "run headless_probe",
    // the second program of the run: "z" was still queued, the script goes on at "key q"
    "start", "mode", "wait", "key q", "text got z", "wait", "key x", "text got q", "end 0"};

TEST(RunConsoleProgram, HandsOverQueuedKeysTimeAndTheScriptsPlace) {
  ScratchDir dir;
  WriteFile(dir / "keys", "key a\nkey n\nafter 0 key z\n# next program\nkey q\nkey x\n");
  const Finished run = RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "keys"},
                                      {"VANDRELMOOR_TRACE", dir / "trace"},
                                      {"VANDRELMOOR_SHOTS", dir / "shots/deep"}});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(Story(dir / "trace"), kHandedOverStory);
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/deep/final.png"));
  // Virtual time goes on across the hand-over: the count before it took 1 ms.
  const std::vector<std::string> lines = ReadLines(dir / "trace");
  ASSERT_EQ(lines.size(), kHandedOverStory.size());
  EXPECT_EQ(lines[10].substr(0, 7), R"({"t":1,)") << lines[10];
}

TEST(RunConsoleProgram, TakesTheScriptFromANamedPipe) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const Finished run =
      RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "fifo"}, {"VANDRELMOOR_TRACE", dir / "trace"}},
               dir / "fifo", "key a\nkey n\nafter 0 key z\nkey q\nkey x\n");
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  EXPECT_EQ(Story(dir / "trace"), kHandedOverStory);
}

TEST(RunConsoleProgram, ADriverReadsAllTheGameDidBeforeItWritesTheStepAnsweringIt) {
  // Each step is written only once the trace on disk ends in the wait it answers, and
  // holds every line up to there: through a hand-over and to the end line. An `after`
  // step sent along with an answer is taken in the count that follows it, as from a file.
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const pid_t pid =
      StartProbe(dir, {{"VANDRELMOOR_INPUT", dir / "fifo"}, {"VANDRELMOOR_TRACE", dir / "trace"}});
  const int fifo = ::open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  struct Step {
    std::size_t lines_before;  // the story up to the wait this step answers
    std::string line;
  };
  const std::vector<Step> steps = {
      {3, "key a\n"}, {6, "key n\nafter 0 key z\n"}, {13, "key q\n"}, {16, "key x\n"}};
  const std::vector<std::string>& expected = kHandedOverStory;
  for (const Step& step : steps) {
    std::vector<std::string> story;
    for (int tries = 0; tries < 2000 && story.size() < step.lines_before; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      story = Story(dir / "trace");
    }
    EXPECT_EQ(story, std::vector<std::string>(
                         expected.begin(),
                         expected.begin() + static_cast<std::ptrdiff_t>(step.lines_before)));
    ASSERT_EQ(::write(fifo, step.line.data(), step.line.size()),
              static_cast<ssize_t>(step.line.size()));
  }
  ::close(fifo);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFile(dir / "stderr");
  EXPECT_EQ(Story(dir / "trace"), expected);
}

TEST(RunConsoleProgram, StopsAtAMalformedPipedLineWhenItComes) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const Finished run =
      RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "fifo"}, {"VANDRELMOOR_TRACE", dir / "trace"}},
               dir / "fifo", "key a\n\nprss b\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.stderr_text.find("line 3"), std::string::npos) << run.stderr_text;
  EXPECT_EQ(Story(dir / "trace"), (std::vector<std::string>{"start", "mode", "wait", "key a",
                                                            "text got a", "wait", "end 2"}));
}

TEST(RunConsoleProgram, EndsWithStatus3WhenTheInputIsExhausted) {
  ScratchDir dir;
  WriteFile(dir / "keys", "key a\n");
  const Finished run = RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "keys"},
                                      {"VANDRELMOOR_TRACE", dir / "trace"},
                                      {"VANDRELMOOR_SHOTS", dir / "shots"}});
  EXPECT_EQ(run.status, 3) << run.stderr_text;
  EXPECT_EQ(Story(dir / "trace"),
            (std::vector<std::string>{"start", "mode", "wait", "key a", "text got a", "wait",
                                      "input-exhausted", "end 3"}));
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/final.png"));
}

TEST(RunConsoleProgram, ALostTraceIsReportedOnceForTheRunAndEndsItWithStatus4) {
  // A full disk under the trace, across a hand-over: the game plays on to its end, the
  // first program reports the loss, the next one neither reports it again nor writes.
  ScratchDir dir;
  WriteFile(dir / "keys", "key a\nkey n\nkey q\n");
  const Finished run = RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "keys"},
                                      {"VANDRELMOOR_TRACE", "/dev/full"},
                                      {"VANDRELMOOR_SHOTS", dir / "shots"}});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.stderr_text,
            "PROBE: the trace file /dev/full is lost from the \"start\" line on: "
            "No space left on device\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "shots/final.png")) << "the run went to its end";
}

TEST(RunConsoleProgram, IgnoresAHandOverRecordNotMadeForItWithOneLine) {
  // A well-formed record left in the environment (exported in a shell by mistake) or one
  // whose numbers no run makes: the program starts afresh, with its own key script.
  const std::string tail = ";keys=;t=0;mono=0;clock=-1;line=0;step=0";
  struct Case {
    const char* what;
    std::string record;
    const char* warning;
  };
  const Case cases[] = {
      {"stale", "vh1;pid=1" + tail, "made for process 1"},
      {"no process", "vh1" + tail, "made for process 0"},
      {"time near its end", "vh1;pid={pid};keys=;t=9223372036854775000;mono=0;line=0;step=0",
       "t is"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "keys", "key a\nkey q\n");
    const Finished run = RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "keys"},
                                        {"VANDRELMOOR_TRACE", dir / "trace"},
                                        {"VANDRELMOOR_HANDOVER", c.record}});
    EXPECT_EQ(run.status, 0) << run.stderr_text;
    EXPECT_TRUE(run.stderr_text.starts_with("PROBE: VANDRELMOOR_HANDOVER ignored: "))
        << run.stderr_text;
    EXPECT_NE(run.stderr_text.find(c.warning), std::string::npos) << run.stderr_text;
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1);
    EXPECT_EQ(Story(dir / "trace"),
              (std::vector<std::string>{"start", "mode", "wait", "key a", "text got a", "wait",
                                        "key q", "text got q", "end 0"}));
    const std::vector<std::string> lines = ReadLines(dir / "trace");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with(R"({"t":0,)")) << lines[0];
  }
}

TEST(RunConsoleProgram, StartsTheClockAtTheGivenTimeOfDay) {
  ScratchDir dir;
  WriteFile(dir / "keys", "key c\nkey q\n");
  const Finished run = RunProbe(dir, {{"VANDRELMOOR_INPUT", dir / "keys"},
                                      {"VANDRELMOOR_TRACE", dir / "trace"},
                                      {"VANDRELMOOR_CLOCK", "3600.5"}});
  EXPECT_EQ(run.status, 0) << run.stderr_text;
  const std::vector<std::string> story = Story(dir / "trace");
  ASSERT_GE(story.size(), 6U);
  EXPECT_EQ(story[5].substr(0, 10), "text 3600.") << story[5];
}

TEST(RunConsoleProgram, RefusesABadSetUpBeforeTheGameStarts) {
  struct Case {
    const char* name;
    Variables variables;  // "@" stands for the scratch folder
    std::string script;
    std::string reason;  // a part of the one line on standard error; "@" as above
  };
  const std::vector<Case> cases = {
      {"MalformedScript", {{"VANDRELMOOR_INPUT", "@/keys"}}, "key 1\n\nkye 2\n", "line 3"},
      {"UnsafeShotName", {{"VANDRELMOOR_INPUT", "@/keys"}}, "shot ../../x\n", "line 1"},
      {"ShotNameLongerThanAFileName",
       {{"VANDRELMOOR_INPUT", "@/keys"}, {"VANDRELMOOR_SHOTS", "@/shots"}},
       "key 1\nshot " + std::string(252, 'x') + "\n",
       "line 2"},
      {"MissingScript", {{"VANDRELMOOR_INPUT", "@/none"}}, "", "@/none"},
      {"ScriptIsAFolder", {{"VANDRELMOOR_INPUT", "@"}}, "", "@"},
      {"TraceInAMissingFolder", {{"VANDRELMOOR_TRACE", "@/no/trace"}}, "", "@/no/trace"},
      {"ShotsUnderAFile", {{"VANDRELMOOR_SHOTS", "@/keys/shots"}}, "", "@/keys/shots"},
      {"BadClock", {{"VANDRELMOOR_CLOCK", "noon"}}, "", "VANDRELMOOR_CLOCK"},
      {"ClockPastMidnight", {{"VANDRELMOOR_CLOCK", "86400"}}, "", "VANDRELMOOR_CLOCK"},
      // What the terminal must not get raw: a NUL (it would cut the line short), escape
      // sequences, a newline in a path.
      {"ControlBytesInAScript",
       {{"VANDRELMOOR_INPUT", "@/keys"}},
       std::string("key \x1b[2J\x00\x07\x7f\xc2\x9b"
                   "1m\n",
                   16),
       "\"\\x1b[2J\\x00\\x07\\x7f\\xc2\\x9b1m\""},
      {"NewlineInThePath", {{"VANDRELMOOR_TRACE", "@/no\nsuch/trace"}}, "", "@/no\\x0asuch/trace"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    auto expand = [&](std::string text) {
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, dir.Path().string());
      }
      return text;
    };
    WriteFile(dir / "keys", c.script);
    Variables variables;
    for (const auto& [name, value] : c.variables) variables[name] = expand(value);
    variables.emplace("VANDRELMOOR_TRACE", dir / "trace");
    const Finished run = RunProbe(dir, variables);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.stderr_text.find(expand(c.reason)), std::string::npos)
        << c.name << ": " << run.stderr_text;
    EXPECT_EQ(std::count(run.stderr_text.begin(), run.stderr_text.end(), '\n'), 1)
        << c.name << ": " << run.stderr_text;
    EXPECT_EQ(std::count_if(run.stderr_text.begin(), run.stderr_text.end(),
                            [](char byte) {
                              const auto c = static_cast<unsigned char>(byte);
                              return c < 0x20 || c == 0x7F;
                            }),
              1)
        << c.name << ": only the line's end is a control character: " << run.stderr_text;
    EXPECT_TRUE(ReadLines(dir / "trace").empty()) << c.name << ": the game must not start";
  }
}

}  // namespace
}  // namespace vandrelmoor
