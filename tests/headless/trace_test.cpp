// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/headless/scratch.h"

namespace vandrelmoor {
namespace {

using testing::ReadFile;
using testing::ReadLines;
using testing::ScratchDir;
using testing::WriteFile;

// These tests drive a Trace through its event calls and compare the bytes that reach a file, a
// pipe or standard error. Regular files show the JSON format and appending, named pipes show when
// kept lines are let out, and /dev/full, a closed reader and a file size limit show how a loss is
// reported. Times go in as microseconds and come out as whole milliseconds. For the pipe tests the
// reader has to be open before the Trace is made. The last test checks the character table that
// the text lines rely on.
struct LineCase {
  std::function<void(Trace&)> write;
  const char* line;
};

TEST(Trace, WritesEachEventAsOneJsonLine) {
  // Times are cut, not rounded: 1999 gives 1 and 10500 gives 10. Text arrives as code page 437
  // bytes, so 0x10 becomes a triangle instead of a control character. The string with the NUL is
  // built with an explicit length of 3, since a plain literal would end at its first byte; NUL
  // comes out as a JSON escape, 0x7F and 0xFF as UTF-8.
  const std::vector<LineCase> cases = {
      {[](Trace& t) { t.Start(0); }, R"({"t":0,"program":"VANDREL","ev":"start"})"},
      {[](Trace& t) { t.Mode(1999, "arena"); },
       R"({"t":1,"program":"VANDREL","ev":"mode","mode":"arena"})"},
      {[](Trace& t) { t.Text(2000, 25, 1, 15, "Warrior used : Arrow strike"); },
       R"({"t":2,"program":"VANDREL","ev":"text","row":25,"col":1,"color":15,)"
       R"("text":"Warrior used : Arrow strike"})"},
      {[](Trace& t) { t.Text(0, 13, 20, 14, "--\x10"); },
       R"({"t":0,"program":"VANDREL","ev":"text","row":13,"col":20,"color":14,"text":"--►"})"},
      {[](Trace& t) { t.Text(0, 1, 1, 7, ""); },
       R"({"t":0,"program":"VANDREL","ev":"text","row":1,"col":1,"color":7,"text":""})"},
      {[](Trace& t) { t.Text(0, 1, 1, 7, "a\"b\\c"); },
       R"({"t":0,"program":"VANDREL","ev":"text","row":1,"col":1,"color":7,"text":"a\"b\\c"})"},
      {[](Trace& t) { t.Text(0, 1, 1, 7, std::string("\0\x7F\xFF", 3)); },
       "{\"t\":0,\"program\":\"VANDREL\",\"ev\":\"text\",\"row\":1,\"col\":1,\"color\":7,"
       "\"text\":\"\\u0000\xE2\x8C\x82\xC2\xA0\"}"},
      {[](Trace& t) { t.Wait(3'000'000, 3); },
       R"({"t":3000,"program":"VANDREL","ev":"wait","seconds":3})"},
      {[](Trace& t) { t.Key(10'500, "\""); },
       R"({"t":10,"program":"VANDREL","ev":"key","key":"\""})"},
      {[](Trace& t) { t.Key(0, "\\"); }, R"({"t":0,"program":"VANDREL","ev":"key","key":"\\"})"},
      {[](Trace& t) { t.Tone(0, 440, 112.5); },
       R"({"t":0,"program":"VANDREL","ev":"tone","hz":440,"ms":112.5})"},
      {[](Trace& t) { t.Tone(0, 262, 250.0); },
       R"({"t":0,"program":"VANDREL","ev":"tone","hz":262,"ms":250})"},
      {[](Trace& t) { t.Rest(0, 0.1); }, R"({"t":0,"program":"VANDREL","ev":"rest","ms":0.1})"},
      {[](Trace& t) { t.Picture(0, "title.gif", "not-gif"); },
       R"({"t":0,"program":"VANDREL","ev":"picture","file":"title.gif","result":"not-gif"})"},
      {[](Trace& t) { t.Run(0, "FRAYON2.EXE"); },
       R"({"t":0,"program":"VANDREL","ev":"run","target":"FRAYON2.EXE"})"},
      {[](Trace& t) { t.End(0, 1); }, R"({"t":0,"program":"VANDREL","ev":"end","code":1})"},
      {[](Trace& t) { t.InputExhausted(7'000); },
       R"({"t":7,"program":"VANDREL","ev":"input-exhausted"})"},
  };
  ScratchDir dir;
  const std::string path = dir / "trace.jsonl";
  {
    // The inner scope destroys the Trace before the file is read.
    Trace trace(path, "VANDREL");
    for (const LineCase& c : cases) c.write(trace);
  }
  const std::vector<std::string> lines = ReadLines(path);
  // An assertion, not an expectation: the loop indexes lines by the number of cases.
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].line) << i;
}

TEST(Trace, AppendsAndFlushesEveryLine) {
  ScratchDir dir;
  const std::string path = dir / "trace.jsonl";
  Trace first(path, "VANDREL");
  first.Start(0);
  first.Run(5'000, "FRAYON2.EXE");
  Trace second(path, "FRAYON2");  // the next program opens the same file while it is open
  // Two lines although a second Trace is open: opening the file neither cuts it off nor adds a
  // line.
  EXPECT_EQ(ReadLines(path).size(), 2U) << "lines are on disk before the next one is written";
  second.Start(5'000);
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[2], R"({"t":5,"program":"FRAYON2","ev":"start"})");
}

TEST(Trace, ARunAfterOneKilledMidLineBeginsOnALineOfItsOwn) {
  ScratchDir dir;
  const std::string path = dir / "trace.jsonl";
  // No newline at the end, as a killed program leaves it. Appending straight on would join the new
  // start line to this fragment and spoil both.
  WriteFile(path, "{\"t\":12191,\"program\":\"VANDRE");
  {
    Trace trace(path, "VANDREL");
    trace.Start(0);
  }
  EXPECT_EQ(ReadLines(path),
            (std::vector<std::string>{R"({"t":12191,"program":"VANDRE)",
                                      R"({"t":0,"program":"VANDREL","ev":"start"})"}));
}

TEST(Trace, ALostLineIsReportedOnceAndNoLineFollowsIt) {
  // /dev/full: every write fails with ENOSPC, as on a full disk.
  ::testing::internal::CaptureStderr();
  // Copied out of the scope so that the Trace is gone before the captured output is taken; a
  // second report from its destructor would show as well.
  bool lost = false;
  {
    Trace trace("/dev/full", "VANDREL");
    EXPECT_FALSE(trace.Lost()) << "nothing is written before the first line";
    trace.Start(0);
    // The exact comparison below fails if even one of these hundred lines brings a report of its
    // own.
    for (int i = 0; i < 100; ++i) trace.Key(i, "1");
    lost = trace.Lost();
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(lost);
  EXPECT_EQ(err,
            "VANDREL: the trace file /dev/full is lost from the \"start\" line on: "
            "No space left on device\n");
}

// Ignores a signal for the scope: a write to a pipe without reader, past a file size limit.
class SignalIgnored {
 public:
  explicit SignalIgnored(int signal_number) : signal_(signal_number) {
    // Value-initialised, so the flags and the signal mask start out as zero.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(signal_, &ignore, &previous_);
  }
  // Puts back the handler that was in place before, not simply the default one.
  ~SignalIgnored() { ::sigaction(signal_, &previous_, nullptr); }
  // A copy would restore the previous handler a second time, possibly while another scope still
  // needs the signal ignored.
  SignalIgnored(const SignalIgnored&) = delete;
  SignalIgnored& operator=(const SignalIgnored&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// Drains the pipe, so each call returns only what was written since the last one. The descriptor
// must be non-blocking: read then gives -1 on an empty pipe and 0 when no writer is left, and
// either ends the loop. On a blocking descriptor an empty pipe with an open writer would hang the
// test.
std::string ReadAvailable(int fd) {
  std::string bytes;
  std::array<char, 4096> chunk{};
  for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return bytes;
}

TEST(Trace, KeptLinesReachAReaderAtIdlePointsAndAtTheRunAndEndLinesOnly) {
  ScratchDir dir;
  const std::string path = dir / "trace.fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // A non-blocking open for reading succeeds without a writer. It has to come first, because
  // opening a pipe for writing normally blocks until there is a reader.
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Trace trace(path, "VANDREL", false, TraceFlush::AtIdlePoints);
  trace.Start(0);
  trace.Text(0, 1, 1, 7, "HP");
  trace.Waiting(false);  // a count or a tone: the program goes on at once
  EXPECT_EQ(ReadAvailable(reader), "");
  // The wait line alone lets nothing out; the Waiting(true) after it marks the idle point and
  // releases all three kept lines in order.
  trace.Wait(0, 0);
  trace.Waiting(true);
  EXPECT_EQ(ReadAvailable(reader), R"({"t":0,"program":"VANDREL","ev":"start"})"
                                   "\n"
                                   R"({"t":0,"program":"VANDREL","ev":"text","row":1,"col":1,)"
                                   R"("color":7,"text":"HP"})"
                                   "\n"
                                   R"({"t":0,"program":"VANDREL","ev":"wait","seconds":0})"
                                   "\n");
  trace.Key(1'000, "1");
  // The run line needs no Waiting call: it is written at once and takes the kept key line ahead of
  // it.
  trace.Run(1'000, "FRAYON2.EXE");
  EXPECT_EQ(ReadAvailable(reader),
            R"({"t":1,"program":"VANDREL","ev":"key","key":"1"})"
            "\n"
            R"({"t":1,"program":"VANDREL","ev":"run","target":"FRAYON2.EXE"})"
            "\n");
  trace.End(2'000, 1);
  EXPECT_EQ(ReadAvailable(reader), R"({"t":2,"program":"VANDREL","ev":"end","code":1})"
                                   "\n");
  ::close(reader);
}

TEST(Trace, OnRealTimeLinesWaitAQuarterSecondForAnyWaitButNotForAnIdlePoint) {
  ScratchDir dir;
  const std::string path = dir / "trace.fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  Trace trace(path, "FRAYON2", false, TraceFlush::AtIdlePointsAndQuarterSeconds);
  trace.Start(0);
  trace.Waiting(false);  // an animation's count, just after the line
  EXPECT_EQ(ReadAvailable(reader), "");
  // Just over the quarter second. The real clock counts here, as no later event time is handed to
  // the Trace in between.
  std::this_thread::sleep_for(std::chrono::milliseconds(260));
  trace.Waiting(false);
  EXPECT_EQ(ReadAvailable(reader), R"({"t":0,"program":"FRAYON2","ev":"start"})"
                                   "\n");
  // The last write was a moment ago, so only the idle point can let this line out.
  trace.Wait(300'000, 0);
  trace.Waiting(true);
  EXPECT_EQ(ReadAvailable(reader), R"({"t":300,"program":"FRAYON2","ev":"wait","seconds":0})"
                                   "\n");
  ::close(reader);
}

TEST(Trace, APipeWhoseReaderWentAwayLosesTheKeptLinesAndNoneAfterThem) {
  ScratchDir dir;
  const std::string path = dir / "trace.fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // The default action of SIGPIPE would end the test process at the first write without a reader.
  // Declared before the Trace, the guard is destroyed after it and so covers its destructor too.
  const SignalIgnored no_sigpipe(SIGPIPE);  // as the stage programs run
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ::testing::internal::CaptureStderr();
  Trace trace(path, "FRAYON3", false, TraceFlush::AtIdlePoints);
  trace.Start(0);
  trace.Waiting(true);
  EXPECT_EQ(ReadAvailable(reader), R"({"t":0,"program":"FRAYON3","ev":"start"})"
                                   "\n");
  ::close(reader);
  // These two lines are only kept at first. No Waiting, Run or End call comes before Lost is
  // asked, so its answer has to take in lines that are still kept.
  trace.Tone(0, 440, 100);
  trace.Rest(100'000, 14.5);
  EXPECT_TRUE(trace.Lost()) << "the failure shows when the kept lines are written";
  // A reader that comes back finds no line: the trace would have a hole it cannot see.
  reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  trace.Key(200'000, "1");
  // An idle point and an end line would both let lines out, yet neither may write once the trace
  // is lost.
  trace.Waiting(true);
  trace.End(300'000, 0);
  EXPECT_EQ(ReadAvailable(reader), "");
  ::close(reader);
  // The report names the tone line, the first one that did not get out, and not the rest line kept
  // behind it.
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "FRAYON3: the trace file " + path + " is lost from the \"tone\" line on: Broken pipe\n");
}

TEST(Trace, AWriteCutShortNamesTheFirstLineItDidNotFinish) {
  // The file may grow only so far (a full disk, a quota): the kept lines are written up to
  // that point, a line cut short is taken back, and the first line not written whole is
  // the one reported.
  constexpr std::string_view kStart = R"({"t":0,"program":"VANDREL","ev":"start"})"
                                      "\n";
  constexpr std::string_view kWait = R"({"t":0,"program":"VANDREL","ev":"wait","seconds":0})"
                                     "\n";
  struct Case {
    std::size_t limit;
    const char* lost_from;
    std::size_t kept;  // the whole lines left in the file
  };
  for (const Case& c :
       {Case{kStart.size(), "wait", kStart.size()}, Case{kStart.size() + 1, "wait", kStart.size()},
        Case{kStart.size() + kWait.size() - 1, "wait", kStart.size()},
        Case{kStart.size() + kWait.size(), "key", kStart.size() + kWait.size()},
        Case{1, "start", 0}}) {
    SCOPED_TRACE(c.limit);
    ScratchDir dir;
    const std::string path = dir / "trace.jsonl";
    int err[2];
    ASSERT_EQ(::pipe(err), 0);  // not a file: the limit would cut the report short too
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The limit is the process's own: only this child's writes meet it.
      const rlimit limit{c.limit, c.limit};
      ::signal(SIGXFSZ, SIG_IGN);
      // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
      // child. Status 2 keeps a failed set-up apart from status 1, a loss that went unnoticed.
      if (::dup2(err[1], 2) < 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      Trace trace(path, "VANDREL", false, TraceFlush::AtIdlePoints);
      trace.Start(0);
      trace.Wait(0, 0);
      trace.Key(0, "1");
      // _exit leaves without running destructors or the test framework's own exit work, which
      // belong to the parent. The kept lines must therefore have been tried by the time Lost
      // answers.
      _exit(trace.Lost() ? 0 : 1);
    }
    ::close(err[1]);
    std::string report;
    std::array<char, 512> chunk{};
    // Reads until the child's exit closes the last write end. The parent's own copy had to be
    // closed first, or this loop would never see the end.
    for (ssize_t got; (got = ::read(err[0], chunk.data(), chunk.size())) > 0;) {
      report.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(err[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "lost";
    EXPECT_EQ(report, "VANDREL: the trace file " + path + " is lost from the \"" + c.lost_from +
                          "\" line on: File too large\n");
    // Compares the size in bytes, so a leftover piece of a cut line would show.
    EXPECT_EQ(ReadFile(path).size(), c.kept);
  }
}

TEST(Trace, OneLostByAnEarlierProgramIsNotOpenedAgain) {
  // A pipe whose reader went away would block the open; the earlier program reported it.
  ScratchDir dir;
  const std::string path = dir / "missing/trace.jsonl";
  ::testing::internal::CaptureStderr();
  // The third argument says that the trace is already lost. The folder is missing, so an attempt
  // to open the file would throw, as the next test shows.
  Trace trace(path, "FRAYON2", true);
  trace.Start(0);
  EXPECT_TRUE(trace.Lost());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Trace, NamesThePathItCannotOpen) {
  ScratchDir dir;
  const std::string path = dir / "missing/trace.jsonl";
  try {
    Trace trace(path, "VANDREL");
    // Reached only if the constructor did not throw.
    FAIL() << "opened a file in a missing folder";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

TEST(Cp437ToUtf8, MapsTheGraphicCharactersOfTheVga) {
  struct Case {
    // Unsigned, so that bytes from 0x80 up print as their own value in the failure message and not
    // as negative numbers.
    unsigned char byte;
    const char* utf8;
  };
  // Bytes below 0x20 stand for pictures here, so 0x0A is a glyph and no line break, while
  // printable ASCII stays as it is. 0xFF is spelled as the two UTF-8 bytes of a no-break space,
  // which would look like an ordinary space in the source.
  for (const Case& c :
       {Case{0x01, "☺"},       Case{0x03, "♥"}, Case{0x07, "•"}, Case{0x0A, "◙"}, Case{0x10, "►"},
        Case{0x11, "◄"},       Case{0x14, "¶"}, Case{0x1F, "▼"}, Case{' ', " "},  Case{'A', "A"},
        Case{'~', "~"},        Case{0x7F, "⌂"}, Case{0x80, "Ç"}, Case{0x9E, "₧"}, Case{0xAE, "«"},
        Case{0xAF, "»"},       Case{0xB0, "░"}, Case{0xB1, "▒"}, Case{0xB2, "▓"}, Case{0xC5, "┼"},
        Case{0xCD, "═"},       Case{0xDB, "█"}, Case{0xDF, "▀"}, Case{0xE0, "α"}, Case{0xE1, "ß"},
        Case{0xE6, "µ"},       Case{0xF9, "∙"}, Case{0xFA, "·"}, Case{0xFB, "√"}, Case{0xFE, "■"},
        Case{0xFF, "\xC2\xA0"}}) {
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
        << "byte 0x" << std::hex << int{c.byte};
  }
}

}  // namespace
}  // namespace vandrelmoor
