// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/headless/key_script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless_handover.h"
#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using Kind = ScriptStep::Kind;
using testing::ScratchDir;
using testing::WriteFile;

// Tests the key script at three levels: ParseScriptLine on one line, the validators on a whole
// script, and KeyScript reading steps from a descriptor. Next gives a step and holds it until
// Take; a null from Next means either that nothing has come yet or that the script is over, and
// Ended tells which. A script's place is the descriptor's position, the count of lines read, a
// line read but not taken, and whether a CR came last, so a second KeyScript can go on from there.
// Each GoodLine is one accepted line with the step it must give.
struct GoodLine {
  const char* name;
  const char* line;
  Kind kind;
  std::int64_t after_ms;
  const char* key_or_shot;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in GoodLine's namespace;
// without it a failing row would be shown as raw bytes.
void PrintTo(const GoodLine& c, std::ostream* out) {
  *out << c.line;
}

class WellFormedLine : public ::testing::TestWithParam<GoodLine> {};

TEST_P(WellFormedLine, GivesItsStep) {
  const GoodLine& c = GetParam();
  const ScriptLine parsed = ParseScriptLine(c.line);
  ASSERT_TRUE(parsed.error.empty()) << c.line << ": " << parsed.error;
  ASSERT_TRUE(parsed.step.has_value()) << c.line;
  EXPECT_EQ(parsed.step->kind, c.kind) << c.line;
  EXPECT_EQ(parsed.step->after_ms, c.after_ms) << c.line;
  // The last column is the shot's name for a Shot step and the key's name for both key kinds.
  EXPECT_EQ(c.kind == Kind::Shot ? parsed.step->shot_name : parsed.step->key.name, c.key_or_shot)
      << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WellFormedLine,
    ::testing::Values(GoodLine{"KeyDigit", "key 1", Kind::Key, 0, "1"},
                      GoodLine{"BlanksAndTab", "  key\tEnter  ", Kind::Key, 0, "Enter"},
                      GoodLine{"KeyHash", "key #", Kind::Key, 0, "#"},
                      GoodLine{"CarriageReturn", "key F12\r", Kind::Key, 0, "F12"},
                      GoodLine{"ByteOrderMark", "\xEF\xBB\xBFkey a", Kind::Key, 0, "a"},
                      GoodLine{"After", "after 500 key 2", Kind::AfterKey, 500, "2"},
                      GoodLine{"AfterZeroShift", "after 0 key Shift", Kind::AfterKey, 0, "Shift"},
                      GoodLine{"Shot", "shot menu", Kind::Shot, 0, "menu"},
                      GoodLine{"ShotWithDotAndDash", "shot stage-1.win", Kind::Shot, 0,
                               "stage-1.win"}),
    [](const ::testing::TestParamInfo<GoodLine>& info) { return std::string(info.param.name); });

TEST(ParseScriptLine, BlankAndCommentLinesAreNoSteps) {
  // A line has three outcomes: a step, an error, or neither. These give neither, so a caller
  // cannot take a missing step for a mistake.
  for (const char* line : {"", "   ", "\t", "\r", "# key 1", "  #comment", "#"}) {
    const ScriptLine parsed = ParseScriptLine(line);
    EXPECT_TRUE(parsed.error.empty()) << "\"" << line << "\"";
    EXPECT_FALSE(parsed.step.has_value()) << "\"" << line << "\"";
  }
}

TEST(ParseScriptLine, AShotNameIsAtMostWhatAFileNameCanHold) {
  // NAME.png within the 255 bytes of a file name.
  const ScriptLine longest = ParseScriptLine("shot " + std::string(251, 'x'));
  ASSERT_TRUE(longest.step.has_value()) << longest.error;
  EXPECT_EQ(longest.step->shot_name.size(), 251u);
  // 251 bytes and the four of ".png" make 255, so 252 is the first length refused, and the message
  // has to give that length.
  const ScriptLine too_long = ParseScriptLine("shot " + std::string(252, 'x'));
  EXPECT_FALSE(too_long.step.has_value());
  EXPECT_NE(too_long.error.find("252 bytes"), std::string::npos) << too_long.error;
}

TEST(ParseScriptLine, RefusesMalformedLines) {
  // The bytes of the ByteOrderMark row above are accepted at the head of a line but refused here
  // inside a shot name. That literal is split before its "a" because a hex escape takes in every
  // hex digit that follows, and "a" is one.
  for (const char* line :
       {"key", "key 1 2", "key enter", "key F13", "press 1", "Key 1", "after key 1", "after 500 1",
        "after 500 key", "after -1 key 1", "after 1.5 key 1", "after 5x key 1",
        "after 99999999999 key 1", "after 500 shot a", "shot", "shot a b", "shot ../up", "shot a/b",
        "shot /tmp/x", "shot ..", "shot a\x01",
        // No file name the user cannot read or type.
        "shot \xEF\xBB\xBF"
        "a",
        "shot a\xff",
        "shot \xe2\x80\xae"
        "gnp.exe",
        "1"}) {
    const ScriptLine parsed = ParseScriptLine(line);
    EXPECT_FALSE(parsed.error.empty()) << "\"" << line << "\"";
    EXPECT_FALSE(parsed.step.has_value()) << "\"" << line << "\"";
  }
}

TEST(ValidateScriptText, NamesTheFirstMalformedLine) {
  struct Case {
    const char* text;
    int line;  // 0: well formed
  };
  for (const Case& c :
       {Case{"", 0}, Case{"key 1\n# note\n\nshot a\nafter 5 key 2", 0},
        Case{"key 1\n\n# note\nkey Bogus\nkey ?\n", 4}, Case{"shot a\nkey 1\nafter x key 2", 3},
        Case{"oops\nkey 1\n", 1},
        // LF, CRLF and a lone CR each end a line.
        Case{"key 1\rkey 2\r\nkey 3\r", 0}, Case{"key 1\rkey Bogus\r", 2},
        Case{"key 1\r\nkey 2\r\nkey Bogus\r\n", 3}, Case{"key 1\r\n\rkey Bogus", 3}}) {
    const auto error = ValidateScriptText(c.text, "keys.txt");
    if (c.line == 0) {
      EXPECT_FALSE(error.has_value()) << c.text;
    } else {
      ASSERT_TRUE(error.has_value()) << c.text;
      EXPECT_EQ(error->Line(), c.line) << c.text;
      // The message must carry the file name passed in as well as the line.
      EXPECT_NE(std::string(error->what()).find("keys.txt, line " + std::to_string(c.line)),
                std::string::npos)
          << error->what();
    }
  }
}

TEST(ValidateScriptText, RefusesAnEndlessLine) {
  const auto error = ValidateScriptText("key 1\n" + std::string(10000, 'x') + "\n");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->Line(), 2);
}

int OpenFile(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

TEST(KeyScript, ReadsOneStepAtATimeAndNoFurtherThanItsLine) {
  ScratchDir dir;
  const std::string text = "# driver\n\nkey 1\nshot a\n\nafter 20 key Esc\n";
  WriteFile(dir / "keys", text);
  const int fd = OpenFile(dir / "keys");
  ASSERT_FALSE(ValidateScriptFile(fd, "keys").has_value());
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "validation must leave the shared position";

  KeyScript script(fd, "keys");
  const ScriptStep* step = script.Next(true);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->key.name, "1");
  EXPECT_EQ(step->line, 3);
  // Next stopped right behind the LF of "key 1". Reading ahead in larger blocks would move the
  // shared position past lines that the next program still has to read.
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(text.find("shot")));
  EXPECT_EQ(script.Next(true), step) << "a held step is not read again";
  EXPECT_EQ(script.HeldLine(), "key 1");
  script.Take();

  step = script.Next(true);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->shot_name, "a");
  EXPECT_EQ(step->line, 4);
  script.Take();

  step = script.Next(true);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->after_ms, 20);
  EXPECT_EQ(step->line, 6);
  EXPECT_EQ(script.LinesRead(), 6);
  script.Take();
  // Taking the last step does not end the script; it takes one more Next, which finds nothing left
  // to read.
  EXPECT_FALSE(script.Ended());
  EXPECT_EQ(script.Next(true), nullptr);
  EXPECT_TRUE(script.Ended());
}

TEST(KeyScript, TakesLfCrlfAndALoneCrAsLineEndsAlsoAcrossAHandOver) {
  ScratchDir dir;
  WriteFile(dir / "keys", "key 1\rkey 2\r\nkey 3\n\r\nkey 4\r");
  const int fd = OpenFile(dir / "keys");
  ASSERT_FALSE(ValidateScriptFile(fd, "keys").has_value());
  KeyScript first(fd, "keys");
  std::vector<std::pair<std::string, int>> steps;
  // Notes the name and line while the step is still held, then takes it; false once Next has no
  // step.
  const auto take = [&steps](KeyScript& script) {
    const ScriptStep* step = script.Next(true);
    if (step == nullptr) return false;
    steps.emplace_back(step->key.name, step->line);
    script.Take();
    return true;
  };
  ASSERT_TRUE(take(first));
  ASSERT_TRUE(take(first));
  EXPECT_TRUE(first.AfterCr()) << "the LF of \"key 2\\r\\n\" is not read yet";
  // The next program goes on with the descriptor, its place and the CR just read.
  const int handed = ::dup(fd);
  KeyScript second(handed, "keys", first.LinesRead(), "", first.AfterCr());
  while (take(second)) {
  }
  EXPECT_EQ(steps,
            (std::vector<std::pair<std::string, int>>{{"1", 1}, {"2", 2}, {"3", 3}, {"4", 5}}));
}

TEST(KeyScript, StopsAtTheMostLinesAHandOverCanCarry) {
  // Its place is handed over as a line count, 10^9 at most: a script that goes on past it
  // (a pipe that never ends) is refused there instead of counting past what an int holds.
  ScratchDir dir;
  WriteFile(dir / "keys", "key 1\nkey 2\n");
  KeyScript script(OpenFile(dir / "keys"), "keys", HeadlessHandover::kMaxScriptLines - 1);
  ASSERT_NE(script.Next(true), nullptr);
  script.Take();
  WriteFile(dir / "last", "key 1\n");
  // Starts at the same count with a single line, to show that meeting the end of the file at the
  // limit is no error.
  KeyScript last(OpenFile(dir / "last"), "last", HeadlessHandover::kMaxScriptLines - 1);
  ASSERT_NE(last.Next(true), nullptr);
  last.Take();
  EXPECT_EQ(last.Next(true), nullptr) << "a script of exactly that many lines ends";
  EXPECT_TRUE(last.Ended());
  // Caught by hand instead of with EXPECT_THROW, because the line number in the error is checked
  // too.
  try {
    script.Next(true);
    FAIL() << "read line 1000000001";
  } catch (const KeyScriptError& error) {
    EXPECT_EQ(error.Line(), HeadlessHandover::kMaxScriptLines + 1);
  }
}

TEST(KeyScript, GoesOnWithTheLineAnEarlierProgramHadRead) {
  ScratchDir dir;
  WriteFile(dir / "keys", "key 1\nkey 2\nkey 3\n");
  const int fd = OpenFile(dir / "keys");
  // Each line is six bytes with its LF, so 12 is the start of "key 3".
  ASSERT_EQ(::lseek(fd, 12, SEEK_SET), 12);  // "key 1" and "key 2" already read
  KeyScript script(fd, "keys", 2, "key 2");
  const ScriptStep* step = script.Next(true);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->key.name, "2");
  EXPECT_EQ(step->line, 2);
  script.Take();
  step = script.Next(true);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->key.name, "3");
  EXPECT_EQ(step->line, 3);
}

TEST(KeyScript, APipeIsWaitedForOnlyWhenAsked) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  KeyScript script(ends[0], "pipe");
  // Must not wait: this thread holds the only writing end, so Next(true) would block for ever.
  EXPECT_EQ(script.Next(false), nullptr);
  EXPECT_FALSE(script.Ended());

  const std::string lines = "key 7\nbogus\n";
  ASSERT_EQ(::write(ends[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ::close(ends[1]);
  // The malformed second line is in the pipe already but goes unnoticed, since Next reads only as
  // far as the step it returns. A pipe cannot be checked ahead without using up its lines, so the
  // error comes when the line is reached.
  const ScriptStep* step = script.Next(false);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->key.name, "7");
  script.Take();
  try {
    script.Next(true);
    FAIL() << "a malformed piped line must stop the script";
  } catch (const KeyScriptError& error) {
    EXPECT_EQ(error.Line(), 2);
  }
}

TEST(KeyScript, APipeEndsWhenItsWriterCloses) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  KeyScript script(ends[0], "pipe");
  ::close(ends[1]);
  // The same null as from an empty pipe, but with the writer closed it is the end, even when not
  // asked to wait.
  EXPECT_EQ(script.Next(false), nullptr);
  EXPECT_TRUE(script.Ended());
}

TEST(KeyScript, NoScriptHasNoStep) {
  // Without a descriptor the script is over from the first call, even when Next is asked to wait.
  KeyScript script;
  EXPECT_EQ(script.Next(true), nullptr);
  EXPECT_TRUE(script.Ended());
}

}  // namespace
}  // namespace vandrelmoor
